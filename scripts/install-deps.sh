#!/usr/bin/env bash
# Installs the Debian packages Halvik needs, by purpose. Cheap when nothing is missing: it asks
# dpkg first and touches apt only for what is absent.
#
#   install-deps.sh run    building and running Halvik (scripts/run.sh, scripts/build.sh)
#   install-deps.sh test   the above, and what the test suite needs: GoogleTest, the fixture
#                          server, clang-format, a virtual desktop (scripts/with-desktop.sh),
#                          the installation checks (scripts/test.sh)
#   install-deps.sh full   the above, clang with libFuzzer and the sanitizer runtimes, clang-tidy
#                          (scripts/test.sh --full, scripts/fuzz.sh)
#
# Without an argument it installs everything ("full"). `install-deps.sh --list GROUP` prints the
# group's packages, one a line, and installs nothing (tests/scripts/ check them against the
# commands the scripts and tests call).
set -euo pipefail

# Each group's own packages; a group includes the groups above it.
run_packages=(
    g++ cmake ninja-build pkg-config
    libgtk-3-dev libwebkit2gtk-4.1-dev libkeybinder-3.0-dev
    libcurl4-openssl-dev libidn2-dev ca-certificates
    # the web process sandbox: WebKit starts web processes through bwrap and hands them the
    # session bus through xdg-dbus-proxy (Debian's WebKit package pulls both in too)
    bubblewrap xdg-dbus-proxy
    # icons scaled at build time for the installed desktop entry
    libgdk-pixbuf-2.0-dev
    # the libraries a packed application's package depends on, resolved at build time
    dpkg-dev
    # halvik-pack names an application by its registrable domain: libpsl, and the current
    # Public Suffix List (libpsl carries the one of its build)
    libpsl-dev publicsuffix
)
test_packages=(
    libgtest-dev googletest libcpp-httplib-dev clang-format
    # the second backend, which the tests build beside the first (HALVIK_SHELL_BACKEND=gtk4);
    # libx11-dev for its own X11 key grab
    libgtk-4-dev libwebkitgtk-6.0-dev libx11-dev
    # the end-to-end tests read the pages' reports with it (the program has a reader of its own)
    nlohmann-json3-dev
    # validators and the Debian package for the installation tests; CPack's Debian generator
    # runs `file` to find the program's shared libraries
    desktop-file-utils appstream dpkg-dev file
    # gtk-launch: starts an application installed for one user from its desktop entry, as
    # desktops do
    libgtk-3-bin
    # a desktop for the end-to-end tests: display, window manager, session bus, X tools
    xvfb xauth openbox dbus dbus-daemon dbus-x11 xdotool x11-utils wmctrl imagemagick
    # the image files the packer's tests make
    zlib1g-dev
    # a headless Wayland compositor (and swaymsg, which reads its windows) for the Wayland
    # end-to-end tests
    sway
    # a tray host, notification server and accessibility reader for tests, written against
    # Debian's python3
    python3 python3-gi gir1.2-glib-2.0
    # where a started application that never shows its window waits, in the test's report
    gdb
)
full_packages=(
    # fuzz targets and sanitizer builds: clang with libFuzzer and its sanitizer runtimes
    clang libclang-rt-14-dev
    # static checks of the program's sources (scripts/tidy.sh)
    clang-tidy
)

list_only=0
if [[ "${1:-}" == "--list" ]]; then
    list_only=1
    shift
fi
group="${1:-full}"
case "$group" in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    full) packages=("${run_packages[@]}" "${test_packages[@]}" "${full_packages[@]}") ;;
    *)
        echo "usage: $0 [run|test|full]" >&2
        exit 2
        ;;
esac
# Node.js and npm build the end-to-end tests' whiteboard page (scripts/build-whiteboard.sh):
# Debian's, unless the machine has them already. Some images bring a Node.js package of their
# own, which provides npm and conflicts with Debian's npm package, so the commands are asked for.
if [[ "$group" != run ]] &&
    { [[ $list_only -eq 1 ]] || ! command -v node >/dev/null || ! command -v npm >/dev/null; }; then
    packages+=(nodejs npm)
fi

if [[ $list_only -eq 1 ]]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)"
    [[ "$status" == "installed" ]] || missing+=("$package")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

as_root=()
if [[ "$(id -u)" -ne 0 ]]; then
    as_root=(sudo)
fi

echo "install-deps: installing for \"$group\": ${missing[*]}" >&2
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
    "${missing[@]}"
