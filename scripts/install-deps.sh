#!/usr/bin/env bash
# Installs every package needed to build, run and test Halvik on Debian. Cheap when nothing is
# missing: it asks dpkg first and touches apt only for what is absent.
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build pkg-config
    libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libkeybinder-3.0-dev
    libcurl4-openssl-dev nlohmann-json3-dev libidn2-dev ca-certificates
    # icons scaled at build time; validators and the Debian package for the installation tests
    libgdk-pixbuf-2.0-dev desktop-file-utils appstream dpkg-dev
    # tests and formatting
    libgtest-dev googletest libcpp-httplib-dev clang-format
    # fuzz targets: clang with libFuzzer and its sanitizer runtimes
    clang libclang-rt-14-dev
    # a desktop for the end-to-end tests: display, window manager, session bus, X tools
    xvfb xauth openbox dbus dbus-daemon dbus-x11 xdotool x11-utils wmctrl imagemagick
    # a tray host for tests (a StatusNotifierWatcher written against Debian's python3)
    python3 python3-gi gir1.2-glib-2.0
)
# Node.js and npm build the end-to-end tests' whiteboard page (scripts/build-whiteboard.sh):
# Debian's, unless the machine has them already. Some images bring a Node.js package of their
# own, which provides npm and conflicts with Debian's npm package, so the commands are asked for.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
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

echo "install-deps: installing ${missing[*]}" >&2
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
    "${missing[@]}"
