#!/usr/bin/env bash
# CPack's Debian package, built from this build tree into a temporary directory: its control
# fields declare what the binary needs on a fresh Debian, it holds exactly the installed tree
# under /usr, and once unpacked the binary finds every library and fails cleanly without a
# display rather than crashing.
#
# Usage: deb_test.sh BUILD_DIR BUNDLE_ID PROJECT_VERSION DESKTOP_ID
set -uo pipefail

BUILD_DIR="$1" BUNDLE_ID="$2" PROJECT_VERSION="$3" DESKTOP_ID="$4"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_tools cpack dpkg-deb dpkg-shlibdeps dpkg ldd readelf timeout
scratch_dir

cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$SCRATCH/out" > "$SCRATCH/cpack.log" 2>&1 ||
    { cat "$SCRATCH/cpack.log" >&2; echo "cpack -G DEB failed" >&2; exit 1; }
shopt -s nullglob
debs=("$SCRATCH"/out/*.deb)
if [[ ${#debs[@]} -ne 1 ]]; then
    echo "expected one .deb, cpack made ${#debs[@]}: ${debs[*]}" >&2
    exit 1
fi
deb="${debs[0]}"
echo "package: $(basename "$deb")"

# --- control fields ---
field() { dpkg-deb -f "$deb" "$1"; }
expect_eq "Package" "halvik" "$(field Package)"
expect_eq "Version" "$PROJECT_VERSION" "$(field Version)"
expect_eq "Architecture" "$(dpkg --print-architecture)" "$(field Architecture)"
[[ -n "$(field Maintainer)" ]] || fail "no Maintainer field"
[[ -n "$(field Description)" ]] || fail "no Description field"

depends="$(field Depends)"
echo "Depends: $depends"
# Package names alone, one a line: alternatives split, version constraints dropped.
depends_names="$(tr ',|' '\n\n' <<< "$depends" | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | sed '/^$/d')"
# the libraries it links (libpsl5: halvik-pack names applications by their registrable domain),
# and the programs it runs for the web process sandbox
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libkeybinder-3.0-0 libcurl4 libpsl5 \
    bubblewrap xdg-dbus-proxy; do
    grep -qx -- "$library" <<< "$depends_names" || fail "Depends does not name $library"
done
grep -qw publicsuffix <<< "$(field Recommends)" ||
    fail "Recommends does not name publicsuffix, which keeps the Public Suffix List current"
# The tray speaks its D-Bus protocols itself: the indicator libraries are not needed.
for library in libayatana-appindicator3-1 libappindicator3-1 libdbusmenu-gtk3-4 libdbusmenu-glib4; do
    grep -qx -- "$library" <<< "$depends_names" && fail "Depends names $library"
done

# --- contents: the installed tree under /usr, owned by root, with plain modes ---
listing="$SCRATCH/listing"
dpkg-deb -c "$deb" > "$listing"
packaged_files="$(awk '$1 ~ /^-/ { sub("^\\./usr/", "", $6); print $6 }' "$listing" | LC_ALL=C sort)"
if [[ "$packaged_files" != "$(expected_files)" ]]; then
    fail "packaged files differ from the expected set (< expected, > packaged):"
    diff <(expected_files) <(echo "$packaged_files") >&2
fi
awk '$2 != "root/root" { print "FAIL: not owned by root: " $6 }' "$listing" | grep . >&2 && fail "ownership"
while read -r mode _ _ _ _ path _; do
    case "$path" in
    ./usr/bin/*) expected_mode="-rwxr-xr-x" ;;
    *) expected_mode="-rw-r--r--" ;;
    esac
    expect_eq "mode of $path" "$expected_mode" "$mode"
done < <(awk '$1 ~ /^-/' "$listing")

# --- the unpacked binary ---
root="$SCRATCH/root"
dpkg-deb -x "$deb" "$root"
binary="$root/usr/bin/halvik"
if [[ -x "$binary" ]]; then
    missing="$(ldd "$binary" 2>&1 | grep 'not found')" && fail "libraries not found: $missing"
    # Debug information belongs in a separate package, not in every user's binary.
    readelf --section-headers "$binary" | grep -q '\.debug_info' &&
        fail "the packaged binary still carries debug information"

    # No display: the program must stop with its own message and a plain non-zero status, not
    # a signal (status above 128), not a hang, and not a loader error.
    # A home with its configuration folder, so start-up gets as far as opening the display.
    home="$SCRATCH/home"
    mkdir -p "$home/.config"
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
        XDG_RUNTIME_DIR="$home" timeout 60 "$binary" > "$SCRATCH/run.out" 2> "$SCRATCH/run.err" ||
        status=$?
    echo "without a display: status $status, stderr: $(head -c 300 "$SCRATCH/run.err")"
    if [[ $status -eq 0 || $status -ge 124 ]]; then
        fail "without a display the program ended with status $status"
    fi
    grep -qi 'display' "$SCRATCH/run.err" ||
        fail "without a display the program did not say that it needs one"
    grep -q 'error while loading shared libraries' "$SCRATCH/run.err" &&
        fail "the program could not load its libraries"
else
    fail "the package holds no executable usr/bin/halvik"
fi

finish
