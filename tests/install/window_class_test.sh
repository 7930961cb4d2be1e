#!/usr/bin/env bash
# The installed program's window carries the class that the installed desktop entry names in
# StartupWMClass; otherwise docks and task bars show the running window as an unknown program
# beside the launcher instead of under it. Needs an X display (skipped without one); runs the
# program on its own session bus and a temporary home.
#
# Usage: window_class_test.sh BUILD_DIR BUNDLE_ID PROJECT_VERSION DESKTOP_ID
set -uo pipefail

BUILD_DIR="$1" BUNDLE_ID="$2" PROJECT_VERSION="$3" DESKTOP_ID="$4"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
if [[ -z "${DISPLAY:-}" ]]; then
    echo "no X display: skipped"
    exit 77
fi
need_tools cmake xdotool xprop dbus-run-session
scratch_dir

prefix="$SCRATCH/prefix"
install_into "$prefix"
wm_class="$(desktop_value "$prefix/share/applications/$DESKTOP_ID.desktop" StartupWMClass)"
[[ -n "$wm_class" ]] || { echo "the desktop entry names no StartupWMClass" >&2; exit 1; }

home="$SCRATCH/home"
mkdir -p "$home/.config"
pid_file="$SCRATCH/pid"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" \
    dbus-run-session -- sh -c 'echo $$ > "$1"; exec "$2"' sh "$pid_file" "$prefix/bin/halvik" \
    > "$SCRATCH/run.log" 2>&1 &
session_pid=$!
stop_program() {
    [[ -s "$pid_file" ]] && kill "$(cat "$pid_file")" 2> /dev/null
    wait "$session_pid" 2> /dev/null
    rm -rf "$SCRATCH"
}
trap stop_program EXIT

# Bounded wait for the window to be mapped; the bound only keeps a broken start from hanging.
window=""
for _ in $(seq 1 600); do
    if [[ -s "$pid_file" ]]; then
        window="$(xdotool search --onlyvisible --pid "$(cat "$pid_file")" 2> /dev/null | head -n 1)"
        [[ -n "$window" ]] && break
    fi
    kill -0 "$session_pid" 2> /dev/null || break
    sleep 0.1
done
if [[ -z "$window" ]]; then
    echo "the installed program showed no window; its output:" >&2
    cat "$SCRATCH/run.log" >&2
    exit 1
fi

# WM_CLASS(STRING) = "instance", "class"
class="$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')"
echo "WM_CLASS: $(xprop -id "$window" WM_CLASS); StartupWMClass=$wm_class"
expect_eq "window class against StartupWMClass" "$wm_class" "$class"
finish
