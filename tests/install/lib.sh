# Shared by the installation tests: what an installed Halvik consists of, and small checks that
# collect every failure before the test ends, so one run shows all that is wrong.
#
# The sourcing script sets BUILD_DIR, BUNDLE_ID, PROJECT_VERSION and DESKTOP_ID first.

ICON_SIZES=(16 22 24 32 48 64 128 256 512)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

expect_eq() {  # what, expected, actual
    [[ "$2" == "$3" ]] || fail "$1: expected '$2', got '$3'"
}

finish() {
    if [[ $failures -gt 0 ]]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" > /dev/null || { echo "missing tool: $tool (scripts/install-deps.sh)" >&2; exit 1; }
    done
}

scratch_dir() {
    SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/halvik-install-test.XXXXXX")"
    trap 'rm -rf "$SCRATCH"' EXIT
}

# Every file the installation holds, relative to the prefix, sorted. Anything more (a test
# program, a build tool, a static library) or less is a fault.
expected_files() {
    local size
    {
        echo "bin/halvik"
        echo "bin/halvik-pack"
        echo "lib/halvik/libhalvik-fetch.so"
        echo "share/applications/$DESKTOP_ID.desktop"
        echo "share/metainfo/$DESKTOP_ID.metainfo.xml"
        for size in "${ICON_SIZES[@]}"; do
            echo "share/icons/hicolor/${size}x${size}/apps/$BUNDLE_ID.png"
        done
        echo "share/icons/hicolor/scalable/apps/$BUNDLE_ID.svg"
        echo "share/doc/halvik/copyright"
    } | LC_ALL=C sort
}

install_into() {  # prefix [--strip]
    cmake --install "$BUILD_DIR" --prefix "$@" > "$SCRATCH/install.log" 2>&1 ||
        { cat "$SCRATCH/install.log" >&2; echo "cmake --install $* failed" >&2; exit 1; }
}

# The value of KEY in the [Desktop Entry] group; empty when absent.
desktop_value() {  # file, key
    awk -v key="$2" '
        /^\[/ { in_entry = ($0 == "[Desktop Entry]") ; next }
        in_entry && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}

# desktop-file-validate's complaints about FILE, one a line; empty when it has none (warnings and
# hints count: it prints them but exits 0). Validators before desktop-file-utils 0.27 (Debian 12
# has 0.26) predate the format's version 1.5 and call its SingleMainWindow key an error; that one
# complaint is left out, every other stays.
desktop_entry_complaints() {  # file
    desktop-file-validate "$1" 2>&1 |
        grep -v 'file contains key "SingleMainWindow" in group "Desktop Entry", but keys extending the format should start with "X-"' ||
        true
}

# What every desktop entry of a site in a window says: one main window, notifications, and no
# web browser among its categories.
check_site_app_entry() {  # file
    expect_eq "$1: SingleMainWindow" "true" "$(desktop_value "$1" SingleMainWindow)"
    expect_eq "$1: X-GNOME-SingleWindow" "true" "$(desktop_value "$1" X-GNOME-SingleWindow)"
    expect_eq "$1: X-GNOME-UsesNotifications" "true" "$(desktop_value "$1" X-GNOME-UsesNotifications)"
    local categories
    categories="$(desktop_value "$1" Categories)"
    [[ -n "$categories" ]] || fail "$1: no Categories"
    [[ ";$categories" != *";WebBrowser;"* ]] || fail "$1: Categories name a web browser: $categories"
}
