#!/usr/bin/env bash
# halvik-pack as it is installed (beside a stripped halvik, from `cmake --install --strip`):
# packing a site writes a .deb and a folder that hold one application's tree, whose control
# fields, desktop entry and metainfo the Debian and freedesktop validators accept; packing again
# replaces both; bad input is refused with its reason and a non-zero status, leaving --out as it
# was. Nothing listens at the site here, so the packer says so, names the application by its
# domain and draws a letter icon. What it prints names the application by the identifier its
# files carry, and the install command fits the user (no sudo for root).
#
# Usage: pack_test.sh BUILD_DIR BUNDLE_ID PROJECT_VERSION DESKTOP_ID
set -uo pipefail

BUILD_DIR="$1" BUNDLE_ID="$2" PROJECT_VERSION="$3" DESKTOP_ID="$4"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_tools cmake dpkg dpkg-deb desktop-file-validate appstreamcli od
scratch_dir

prefix="$SCRATCH/prefix"
install_into "$prefix" --strip
pack="$prefix/bin/halvik-pack"
arch="$(dpkg --print-architecture)"

# Port 9 (discard) on loopback: nothing listens, so the icon cannot be fetched.
url="http://127.0.0.1:9/board/"
out="$SCRATCH/out"
started=$(date +%s%N)
"$pack" "$url" --name "Board One" --id org.example.board-one --out "$out" \
    > "$SCRATCH/pack.out" 2> "$SCRATCH/pack.err"
status=$?
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
expect_eq "packing status" 0 "$status"
cat "$SCRATCH/pack.out"
echo "packed in ${elapsed_ms} ms"
grep -q "only the name and the icon need the network" "$SCRATCH/pack.err" ||
    fail "an unreachable site was not reported: $(cat "$SCRATCH/pack.err")"

package="board-one"
desktop_id="org.example.board_one"
deb="$out/${package}_${PROJECT_VERSION}_${arch}.deb"
folder="$out/$package"
[[ -f "$deb" ]] || { echo "no package at $deb" >&2; ls -la "$out" >&2; exit 1; }

# The install command as this user can type it.
install_hint() {  # absolute path of the .deb
    if [[ $(id -u) -eq 0 ]]; then
        echo "apt install $1"
    elif command -v sudo > /dev/null; then
        echo "sudo apt install $1"
    else
        echo "as root: apt install $1"
    fi
}
expect_eq "name line" "name: Board One (from --name)" "$(sed -n 1p "$SCRATCH/pack.out")"
expect_eq "name and identifier line" "Board One ($desktop_id)" "$(sed -n 2p "$SCRATCH/pack.out")"
expect_eq "install line" "  install: $(install_hint "$deb")" "$(grep '^  install: ' "$SCRATCH/pack.out")"
echo "package size: $(stat -c %s "$deb") bytes"
expect_eq "entries in --out" "$(printf '%s\n' "$package" "$(basename "$deb")")" \
    "$(ls -A "$out" | LC_ALL=C sort)"

# --- the package ---
dpkg-deb --info "$deb" > "$SCRATCH/info" || fail "dpkg-deb --info cannot read the package"
field() { dpkg-deb -f "$deb" "$1"; }
expect_eq "Package" "$package" "$(field Package)"
expect_eq "Version" "$PROJECT_VERSION" "$(field Version)"
expect_eq "Architecture" "$arch" "$(field Architecture)"
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 bubblewrap xdg-dbus-proxy; do
    grep -q "$library" <<< "$(field Depends)" || fail "Depends does not name $library"
done
packed_files() {
    local size
    {
        echo "bin/$package"
        # the HTTP client the program opens at its first download: its own copy
        echo "lib/$package/libhalvik-fetch.so"
        echo "share/applications/$desktop_id.desktop"
        echo "share/metainfo/$desktop_id.metainfo.xml"
        for size in "${ICON_SIZES[@]}"; do
            echo "share/icons/hicolor/${size}x${size}/apps/org.example.board-one.png"
        done
    } | LC_ALL=C sort
}
listing="$(dpkg-deb -c "$deb")"
in_deb="$(awk '$1 ~ /^-/ { sub("^\\./usr/", "", $6); print $6 }' <<< "$listing" | LC_ALL=C sort)"
[[ "$in_deb" == "$(packed_files)" ]] ||
    { fail "packaged files (< expected, > packaged):"; diff <(packed_files) <(echo "$in_deb") >&2; }
awk '$2 != "root/root" { print "FAIL: not owned by root: " $6 }' <<< "$listing" | grep . >&2 &&
    fail "ownership"
in_folder="$(cd "$folder" && find . -type f -printf '%P\n' | LC_ALL=C sort)"
expect_eq "the folder holds the package's tree" "$(packed_files)" "$in_folder"
[[ -x "$folder/bin/$package" ]] || fail "the packed program is not executable"
# The packed program is the installed one with a trailer: the same bytes first.
cmp -s -n "$(stat -c %s "$prefix/bin/halvik")" "$prefix/bin/halvik" "$folder/bin/$package" ||
    fail "the packed program does not start with the installed halvik"

desktop="$folder/share/applications/$desktop_id.desktop"
report="$(desktop_entry_complaints "$desktop")"
[[ -z "$report" ]] || fail "desktop-file-validate: $report"
check_site_app_entry "$desktop"
expect_eq "StartupWMClass" "Board One" "$(desktop_value "$desktop" StartupWMClass)"
expect_eq "Exec" "$package" "$(desktop_value "$desktop" Exec)"
expect_eq "Icon" "org.example.board-one" "$(desktop_value "$desktop" Icon)"
expect_eq "Categories" "Network;" "$(desktop_value "$desktop" Categories)"
report="$(appstreamcli validate-tree --no-net --strict "$folder" 2>&1)" ||
    fail "appstreamcli validate-tree --strict: $report"
for size in 16 512; do
    icon="$folder/share/icons/hicolor/${size}x${size}/apps/org.example.board-one.png"
    expect_eq "${size}px letter icon signature" "89504e470d0a1a0a" \
        "$(od -An -tx1 -N8 "$icon" | tr -d ' \n')"
done

# --- names and identifier derived from the host pass the same validators ---
derived_out="$SCRATCH/derived"
"$pack" http://localhost:9/ --out "$derived_out" > "$SCRATCH/derived.out" 2> /dev/null ||
    fail "packing localhost failed"
derived="$derived_out/localhost"
expect_eq "derived desktop entry" "app.halvik_pack.localhost.desktop" "$(ls "$derived/share/applications")"
# The identifier printed is the one the desktop entry and metainfo are named with.
expect_eq "derived name line" "name: Localhost (from the domain name; the site could not be asked)" \
    "$(sed -n 1p "$SCRATCH/derived.out")"
expect_eq "derived name and identifier line" "Localhost (app.halvik_pack.localhost)" \
    "$(sed -n 2p "$SCRATCH/derived.out")"
expect_eq "derived metainfo" "app.halvik_pack.localhost.metainfo.xml" "$(ls "$derived/share/metainfo")"
expect_eq "derived name" "Localhost" \
    "$(desktop_value "$derived/share/applications/app.halvik_pack.localhost.desktop" Name)"
check_site_app_entry "$derived/share/applications/app.halvik_pack.localhost.desktop"
report="$(appstreamcli validate-tree --no-net --strict "$derived" 2>&1)" ||
    fail "appstreamcli validate-tree --strict of a derived identifier: $report"

# --- packing again replaces both, and leaves no working folder behind ---
"$pack" "$url" --name "Board One" --id org.example.board-one --no-tray --out "$out" \
    > /dev/null 2>&1 || fail "packing a second time failed"
expect_eq "entries in --out after packing again" \
    "$(printf '%s\n' "$package" "$(basename "$deb")")" "$(ls -A "$out" | LC_ALL=C sort)"

# --- a name and identifier at their limits make a package whose files fit their names ---
long_name="$(printf 'n%.0s' {1..255})"
long_id="org.$(printf 'b%.0s' {1..238})"
long_out="$SCRATCH/long"
"$pack" "$url" --name "$long_name" --id "$long_id" --out "$long_out" > "$SCRATCH/long.out" 2>&1 ||
    fail "packing a 255-byte name failed: $(cat "$SCRATCH/long.out")"
long_package="$(printf 'n%.0s' {1..128})"
[[ -f "$long_out/${long_package}_${PROJECT_VERSION}_${arch}.deb" ]] ||
    fail "no package for the 255-byte name: $(ls -A "$long_out")"
[[ -f "$long_out/$long_package/share/metainfo/$long_id.metainfo.xml" ]] ||
    fail "no metainfo for the 242-character identifier"

# --- bad input: refused with its reason, --out untouched ---
echo "a file, not a folder" > "$SCRATCH/plain-file"
printf 'not an image' > "$SCRATCH/not-image.png"
# 200 times "é": 400 bytes, more than a folder name holds
long_utf8_name="$(printf '\xc3\xa9%.0s' {1..200})"
# label | expected status | text the message holds | arguments (tab-separated; backslash escapes
# are decoded in each, so a case can hold a line break)
bad_cases=(
    "not a URL|2|is not a URL: relative URL without a base|example.com"
    "other scheme|2|the scheme must be http or https|ftp://example.com/"
    "broken host|2|invalid domain character|https://exa mple.com/"
    "unknown key|2|--shortcut: invalid accelerator \"Ctrl+Shift+Nope\": unknown key|https://example.com/	--shortcut	Ctrl+Shift+Nope"
    "key missing|2|--shortcut: invalid accelerator \"Ctrl+Alt\": no key|https://example.com/	--shortcut	Ctrl+Alt"
    "out is a file|2|is not a folder|https://example.com/	--out	$SCRATCH/plain-file"
    "out under a file|2|cannot create --out|https://example.com/	--out	$SCRATCH/plain-file/sub"
    "icon missing|2|--icon: cannot read|https://example.com/	--icon	$SCRATCH/no-such.png"
    "icon not an image|2|not an image|https://example.com/	--icon	$SCRATCH/not-image.png"
    "name too long|2|--name is 400 bytes long; it names the application's folder, and a folder name holds at most 255 bytes|https://example.com/	--name	$long_utf8_name"
    "name with a control character|2|--name must not hold \"/\" or control characters|https://example.com/	--name	a\x1bb"
    "identifier too long|2|cannot name an application: too long: its metainfo file would be named with 256 bytes|https://example.com/	--id	${long_id}b"
    "user agent with a line break|2|--user-agent cannot be sent as a User-Agent header: it holds a line break at character 3|https://example.com/	--user-agent	UA\r\nX-Injected: yes"
    "user agent not products and comments|2|--user-agent cannot be sent as a User-Agent header: \";\" at character 6|https://example.com/	--user-agent	Board; build 7"
)
for case in "${bad_cases[@]}"; do
    IFS='|' read -r label expected_status message arguments <<< "$case"
    IFS=$'\t' read -r -a args <<< "$arguments"
    for i in "${!args[@]}"; do printf -v 'args[i]' '%b' "${args[i]}"; done
    bad_out="$SCRATCH/bad-out"
    mkdir -p "$bad_out"
    # Every case names its own --out last when it has one; otherwise bad_out is used.
    [[ "$arguments" == *--out* ]] || args+=(--out "$bad_out")
    status=0
    "$pack" "${args[@]}" > "$SCRATCH/bad.out" 2> "$SCRATCH/bad.err" || status=$?
    expect_eq "$label: status" "$expected_status" "$status"
    grep -qF -- "$message" "$SCRATCH/bad.err" ||
        fail "$label: message lacks '$message': $(cat "$SCRATCH/bad.err")"
    expect_eq "$label: --out left empty" "" "$(ls -A "$bad_out")"
    rm -rf "$bad_out"
done
expect_eq "a file named as --out is unchanged" "a file, not a folder" "$(cat "$SCRATCH/plain-file")"

finish
