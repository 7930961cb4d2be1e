#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the tree holds exactly the binary, the desktop
# entry, the AppStream metainfo, the icons and the licence; both validators accept the files;
# and the files agree with each other on the names a desktop uses to tie them together.
#
# Usage: tree_test.sh BUILD_DIR BUNDLE_ID PROJECT_VERSION DESKTOP_ID
set -uo pipefail

BUILD_DIR="$1" BUNDLE_ID="$2" PROJECT_VERSION="$3" DESKTOP_ID="$4"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_tools cmake desktop-file-validate appstreamcli python3 od
scratch_dir

prefix="$SCRATCH/prefix"
install_into "$prefix"

# --- the files ---
actual_files="$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)"
if [[ "$actual_files" != "$(expected_files)" ]]; then
    fail "installed files differ from the expected set (< expected, > installed):"
    diff <(expected_files) <(echo "$actual_files") >&2
fi
[[ -x "$prefix/bin/halvik" ]] || fail "bin/halvik is not executable"

# --- the icons: the size each directory promises, with the alpha channel kept ---
png_u32() {  # file, offset: a big-endian 32-bit field of the PNG header
    od -An -tu1 -j "$2" -N4 "$1" | awk '{ print ($1 * 16777216) + ($2 * 65536) + ($3 * 256) + $4 }'
}
for size in "${ICON_SIZES[@]}"; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$BUNDLE_ID.png"
    [[ -f "$icon" ]] || continue  # already reported by the file list
    signature="$(od -An -tx1 -N8 "$icon" | tr -d ' \n')"
    expect_eq "${size}px icon signature" "89504e470d0a1a0a" "$signature"
    expect_eq "${size}px icon width" "$size" "$(png_u32 "$icon" 16)"
    expect_eq "${size}px icon height" "$size" "$(png_u32 "$icon" 20)"
    # Colour type 6 is RGBA: without alpha the rounded corners would show as a solid square.
    expect_eq "${size}px icon colour type" "6" "$(od -An -tu1 -j 25 -N1 "$icon" | tr -d ' ')"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$BUNDLE_ID.svg" 2> /dev/null ||
    fail "the scalable icon is not an SVG document"

# --- the desktop entry ---
desktop="$prefix/share/applications/$DESKTOP_ID.desktop"
if [[ -f "$desktop" ]]; then
    report="$(desktop_entry_complaints "$desktop")"
    [[ -z "$report" ]] || fail "desktop-file-validate: $report"
    check_site_app_entry "$desktop"
    expect_eq "desktop Type" "Application" "$(desktop_value "$desktop" Type)"
    expect_eq "desktop Terminal" "false" "$(desktop_value "$desktop" Terminal)"
    expect_eq "desktop Icon" "$BUNDLE_ID" "$(desktop_value "$desktop" Icon)"
    exec_program="$(desktop_value "$desktop" Exec | awk '{ print $1 }')"
    [[ -x "$prefix/bin/$exec_program" ]] ||
        fail "desktop Exec runs '$exec_program', which is not an installed program"
    [[ -n "$(desktop_value "$desktop" StartupWMClass)" ]] ||
        fail "desktop entry has no StartupWMClass: docks would not tie the window to it"
    [[ -n "$(desktop_value "$desktop" Categories)" ]] || fail "desktop entry has no Categories"
fi

# --- the AppStream metainfo ---
metainfo="$prefix/share/metainfo/$DESKTOP_ID.metainfo.xml"
if [[ -f "$metainfo" ]]; then
    report="$(appstreamcli validate --no-net "$metainfo" 2>&1)" ||
        fail "appstreamcli validate --no-net: $report"
    # The whole tree, stricter: the launchable desktop entry must be found beside the metainfo,
    # and infos fail too. The only accepted remark is the digit after the last dot of the given
    # identifier, which cannot change without moving every user's data.
    report="$(appstreamcli validate-tree --no-net --strict \
        --override=cid-has-number-prefix=pedantic "$prefix" 2>&1)" ||
        fail "appstreamcli validate-tree --strict: $report"

    metainfo_text() {  # element path; empty when absent
        python3 - "$metainfo" "$1" << 'EOF'
import sys
import xml.etree.ElementTree as ElementTree
node = ElementTree.parse(sys.argv[1]).getroot().find(sys.argv[2])
print("" if node is None else (node.text or "").strip())
EOF
    }
    metainfo_attribute() {  # element path, attribute
        python3 - "$metainfo" "$1" "$2" << 'EOF'
import sys
import xml.etree.ElementTree as ElementTree
node = ElementTree.parse(sys.argv[1]).getroot().find(sys.argv[2])
print("" if node is None else node.get(sys.argv[3], ""))
EOF
    }
    expect_eq "metainfo id" "$DESKTOP_ID" "$(metainfo_text id)"
    expect_eq "metainfo launchable" "$DESKTOP_ID.desktop" "$(metainfo_text "launchable[@type='desktop-id']")"
    expect_eq "metainfo binary" "halvik" "$(metainfo_text provides/binary)"
    # A version bump without a release entry would show software centres the old version.
    expect_eq "newest release" "$PROJECT_VERSION" "$(metainfo_attribute releases/release version)"
    if [[ -f "$desktop" ]]; then
        expect_eq "metainfo name against desktop Name" "$(desktop_value "$desktop" Name)" \
            "$(metainfo_text name)"
    fi
fi

finish
