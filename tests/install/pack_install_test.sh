#!/usr/bin/env bash
# halvik-pack --install as a normal user in a fresh account (`nobody` when the test runs as
# root): the application lands in the user's XDG folders (a data folder whose path holds a space,
# so the desktop entry must quote its Exec), its desktop entry validates and starts it as a
# desktop does (gtk-launch), --list shows it, installing again replaces it and keeps its data, a
# failure while replacing leaves the earlier installation as it was, --uninstall leaves nothing
# but the application's data and --purge takes that too. Bad input (an unknown identifier, a
# folder that cannot be written, the same application installed for every user) is refused with
# its reason and leaves nothing behind. Needs an X display (skipped without one).
#
# Usage: pack_install_test.sh BUILD_DIR BUNDLE_ID PROJECT_VERSION DESKTOP_ID
set -uo pipefail

BUILD_DIR="$1" BUNDLE_ID="$2" PROJECT_VERSION="$3" DESKTOP_ID="$4"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
if [[ -z "${DISPLAY:-}" ]]; then
    echo "no X display: skipped"
    exit 77
fi
need_tools cmake desktop-file-validate gtk-launch xdotool dbus-run-session setpriv
scratch_dir
chmod 755 "$SCRATCH"

prefix="$SCRATCH/prefix"
install_into "$prefix" --strip
pack="$prefix/bin/halvik-pack"

# The account: its home, and folders named by the XDG variables. Root installs for the user
# `nobody`, so nothing here can lean on root's rights.
home="$SCRATCH/home"
data="$home/data dir"
config="$home/config"
cache="$home/cache"
system_share="$SCRATCH/system-share"  # stands for /usr/share: desktop entries for every user
stubs="$SCRATCH/stubs"
mkdir -p "$home/cwd" "$system_share/applications" "$stubs"
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    chown -R nobody:nogroup "$home"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
user() {  # COMMAND...: as the user, in a fresh environment, from a folder of its own
    (cd "$home/cwd" && "${as_user[@]}" env -i PATH="$stubs:$PATH" HOME="$home" \
        XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$config" XDG_CACHE_HOME="$cache" \
        XDG_DATA_DIRS="$system_share:/usr/local/share:/usr/share" DISPLAY="$DISPLAY" "$@")
}
# Every file of the account but the desktop's own (the caches of desktop entries and icons, and
# dconf's, which GTK keeps), relative to the home.
# Besides the desktop's caches, WebKit's own runtime files for every program that embeds it are
# not the application's: its sandbox launcher's per-process records (cache/.flatpak/webkit-*)
# and the accessibility bus address (cache/webkitgtk/).
account_files() {
    (cd "$home" && find . -type f ! -name mimeinfo.cache ! -name icon-theme.cache \
        ! -path './cache/dconf/*' ! -path './cache/.flatpak/webkit-*' \
        ! -path './cache/webkitgtk/*' -printf '%P\n' | LC_ALL=C sort)
}

url="http://127.0.0.1:9/board/"
id="org.example.board-one"
desktop_id="org.example.board_one"
app_dir="$data/halvik-apps/$id"
program="$app_dir/bin/board-one"
entry="$data/applications/$desktop_id.desktop"
autostart="$config/autostart/$desktop_id.desktop"
installed_files() {
    local size
    {
        echo "data dir/halvik-apps/$id/bin/board-one"
        echo "data dir/halvik-apps/$id/lib/board-one/libhalvik-fetch.so"
        echo "data dir/halvik-apps/$id/installed.json"
        echo "data dir/applications/$desktop_id.desktop"
        echo "data dir/metainfo/$desktop_id.metainfo.xml"
        for size in "${ICON_SIZES[@]}"; do
            echo "data dir/icons/hicolor/${size}x${size}/apps/$id.png"
        done
    } | LC_ALL=C sort
}

# --- installing: the user's folders, nothing in the current folder, a valid entry ---
user "$pack" "$url" --name "Board One" --id "$id" --install > "$SCRATCH/out" 2> "$SCRATCH/err"
expect_eq "install status" 0 "$?"
cat "$SCRATCH/out"
expect_eq "installed files" "$(installed_files)" "$(account_files)"
expect_eq "nothing written in the current folder" "" "$(ls -A "$home/cwd")"
grep -qxF "  installed for this user: $app_dir" "$SCRATCH/out" ||
    fail "the output does not say where: $(cat "$SCRATCH/out")"
report="$(desktop_entry_complaints "$entry")"
[[ -z "$report" ]] || fail "desktop-file-validate: $report"
check_site_app_entry "$entry"
expect_eq "Exec: the installed program, quoted" "\"$program\"" "$(desktop_value "$entry" Exec)"
expect_eq "list" "$id  Board One  $url" "$(user "$pack" --list)"

# --- it starts from its desktop entry as a desktop starts it, and its window appears ---
user dbus-run-session -- bash -c '
    gtk-launch "$1" > /dev/null 2>&1 || { echo "gtk-launch failed"; exit 1; }
    for _ in $(seq 600); do
        window="$(xdotool search --onlyvisible --class "$2" 2> /dev/null | head -n 1)"
        [[ -n "$window" ]] && break
        sleep 0.1
    done
    [[ -n "$window" ]] || { echo "no window of class $2"; exit 1; }
    pid="$(xdotool getwindowpid "$window")"
    echo "program: $(readlink "/proc/$pid/exe")"
    kill "$pid"
    while kill -0 "$pid" 2> /dev/null; do sleep 0.1; done
' launch "$desktop_id" "Board One" > "$SCRATCH/launch" 2>&1
expect_eq "started from the desktop entry: the installed program" "program: $program" \
    "$(grep -e '^program: ' -e '^no window' -e '^gtk-launch' "$SCRATCH/launch")"
for folder in "$data/$id" "$config/Board One"; do
    [[ -d "$folder" ]] || fail "the application made no data folder $folder"
done
# What the application keeps there is the user's: a mark of it must outlive what follows.
user sh -c 'echo kept > "$1/mark"' sh "$data/$id"
# Its web processes may still write there for a moment: the checks below leave its data aside.
installation_files() {
    account_files | grep -v -e "^data dir/$id/" -e "^cache/$id/" -e "^config/$id/" || true
}

# --- installing again replaces it, keeps its data, and adds the autostart entry asked for ---
old_program="$(sha256sum < "$program")"
user "$pack" "$url" --name "Board One" --id "$id" --install --start-at-login --width 800 \
    --height 600 > "$SCRATCH/out" 2>&1
expect_eq "reinstall status" 0 "$?"
grep -qF "replacing the earlier installation; its data stays" "$SCRATCH/out" ||
    fail "the reinstall does not say it replaced: $(cat "$SCRATCH/out")"
[[ "$(sha256sum < "$program")" != "$old_program" ]] || fail "the program was not replaced"
report="$(desktop_entry_complaints "$autostart")"
[[ -z "$report" ]] || fail "desktop-file-validate of the autostart entry: $report"
expect_eq "autostart Exec" "env HALVIK_STARTED_AT_LOGIN=1 \"$program\"" \
    "$(desktop_value "$autostart" Exec)"
expect_eq "list with the autostart entry" "$id  Board One  $url  (starts at login)" \
    "$(user "$pack" --list)"
expect_eq "data kept" "kept" "$(cat "$data/$id/mark")"
[[ -d "$config/Board One" ]] || fail "the reinstall took the data folder $config/Board One"
with_autostart="$(installation_files)"

# --- a failure while replacing puts the earlier installation back: the autostart entry's place
# is taken by a folder, and the program, icons and metainfo already replaced go back ---
program_now="$(sha256sum < "$program")"
user rm "$autostart"
user mkdir -p "$autostart/in-the-way"
user "$pack" "$url" --name "Board One" --id "$id" --install --start-at-login \
    > "$SCRATCH/out" 2> "$SCRATCH/err"
expect_eq "failed reinstall status" 2 "$?"
grep -qF "halvik-pack: cannot replace $autostart" "$SCRATCH/err" ||
    fail "the failed reinstall does not say why: $(cat "$SCRATCH/err")"
expect_eq "the earlier program is back" "$program_now" "$(sha256sum < "$program")"
expect_eq "nothing left of the attempt" \
    "$(grep -v "^config/autostart/" <<< "$with_autostart")" "$(installation_files)"
user rm -r "$autostart"

# --- installing again without the autostart entry takes it away ---
user "$pack" "$url" --name "Board One" --id "$id" --install > /dev/null 2>&1 ||
    fail "reinstalling without --start-at-login failed"
[[ ! -e "$autostart" ]] || fail "the autostart entry stayed"

# --- uninstalling leaves the application's data, and says where it is ---
user "$pack" --uninstall "$id" > "$SCRATCH/out" 2>&1
expect_eq "uninstall status" 0 "$?"
cat "$SCRATCH/out"
for folder in "$data/$id" "$config/Board One"; do
    grep -qxF "  $folder" "$SCRATCH/out" || fail "the uninstall does not name $folder"
done
expect_eq "files left but the data" "" "$(installation_files)"
expect_eq "data kept by the uninstall" "kept" "$(cat "$data/$id/mark")"
[[ ! -e "$data/halvik-apps" && ! -e "$data/icons" ]] || fail "folders of the installation stayed"
expect_eq "list after uninstalling" "no applications are installed for this user (in $data/halvik-apps)" \
    "$(user "$pack" --list)"

# --- --purge takes the data too ---
user "$pack" "$url" --name "Board One" --id "$id" --install > /dev/null 2>&1 || fail "install failed"
user "$pack" --uninstall "$desktop_id" --purge > "$SCRATCH/out" 2>&1
expect_eq "purge status" 0 "$?"
expect_eq "files left after a purge" "" "$(account_files)"
for folder in "$data/$id" "$config/$id" "$config/Board One" "$cache/$id"; do
    [[ ! -e "$folder" ]] || fail "the purge left $folder"
done

# --- bad input: refused with its reason, nothing left behind ---
readonly_data="$SCRATCH/readonly"
mkdir -p "$readonly_data" && chmod 555 "$readonly_data"
printf '[Desktop Entry]\nType=Application\nName=Board One\nExec=board-one\n' \
    > "$system_share/applications/$desktop_id.desktop"
printf '#!/bin/sh\necho "board-one: $2"\n' > "$stubs/dpkg-query" && chmod 755 "$stubs/dpkg-query"
# label | expected status | text the message holds | arguments (tab-separated) | environment
bad_cases=(
    "unknown identifier|2|no application \"org.example.nothing\" is installed for this user|--uninstall	org.example.nothing|"
    "a folder that cannot be written|2|cannot write into $readonly_data: Permission denied|$url	--id	org.example.other	--install|XDG_DATA_HOME=$readonly_data"
    "installed for every user from its package|2|$desktop_id is installed for every user from the Debian package board-one ($system_share/applications/$desktop_id.desktop); remove that first (as root: apt remove board-one)|$url	--id	$id	--install|"
    "installed for every user by hand|2|$desktop_id is installed for every user: $system_share/applications/$desktop_id.desktop is there|$url	--id	$id	--install|PATH=/usr/bin:/bin"
    "--start-at-login alone|2|--start-at-login goes with --install|$url	--start-at-login|"
)
for case in "${bad_cases[@]}"; do
    IFS='|' read -r label expected_status message arguments environment <<< "$case"
    IFS=$'\t' read -r -a args <<< "$arguments"
    extra=()
    [[ -n "$environment" ]] && extra=("$environment")
    before="$(account_files)"
    status=0
    user env "${extra[@]}" "$pack" "${args[@]}" > "$SCRATCH/bad.out" 2> "$SCRATCH/bad.err" ||
        status=$?
    expect_eq "$label: status" "$expected_status" "$status"
    grep -qF -- "$message" "$SCRATCH/bad.err" ||
        fail "$label: message lacks '$message': $(cat "$SCRATCH/bad.err")"
    expect_eq "$label: nothing changed" "$before" "$(account_files)"
    expect_eq "$label: nothing in the current folder" "" "$(ls -A "$home/cwd")"
done
expect_eq "nothing in the folder that cannot be written" "" "$(ls -A "$readonly_data")"

finish
