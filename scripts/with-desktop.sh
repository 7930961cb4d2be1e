#!/usr/bin/env bash
# Runs CMD... on a desktop.
#
#   with-desktop.sh [--desktops N] CMD [ARG...]
#
# Without DISPLAY it starts N (default 1) virtual desktops, each an Xvfb display with the
# openbox window manager and a D-Bus session bus of its own, so tests on one desktop never see
# the windows, key grabs or bus names of another. With DISPLAY set it uses that display as the
# only desktop, on a session bus of its own when there is none. CMD runs on the first desktop
# (DISPLAY, DBUS_SESSION_BUS_ADDRESS) and finds all of them in the directory HALVIK_DESKTOPS:
#   <id>.env        the desktop's DISPLAY and DBUS_SESSION_BUS_ADDRESS, as shell assignments;
#                   tests/on_desktop.sh puts a test on the first desktop no other test holds.
# The servers' own output (Xvfb, openbox, dbus-daemon) goes to log files there and is shown
# only when a desktop fails to start. Whatever this script started is stopped by PID on exit,
# and CMD's exit status is passed on.
set -euo pipefail

usage() {
    echo "usage: $0 [--desktops N] CMD [ARG...]" >&2
    exit 2
}

desktop_count=1
if [[ "${1:-}" == "--desktops" ]]; then
    [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || usage
    desktop_count="$2"
    shift 2
fi
[[ $# -gt 0 ]] || usage

started_pids=()
work_dir=""

# shellcheck source=scripts/stop-pid.sh
source "$(dirname "${BASH_SOURCE[0]}")/stop-pid.sh"

# Stops what was started after the first `keep` entries, newest first.
stop_started() {
    local keep="${1:-0}" i
    for ((i = ${#started_pids[@]} - 1; i >= keep; i--)); do
        stop_pid "${started_pids[i]}"
    done
    started_pids=("${started_pids[@]:0:keep}")
}

cleanup() {
    stop_started
    if [[ -n "$work_dir" ]]; then rm -rf "$work_dir"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Polls a command every 0.1 s for up to SECONDS; fails when it never succeeds.
wait_until() {
    local seconds="$1"
    shift
    local i
    for ((i = 0; i < seconds * 10; i++)); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

is_alive() { kill -0 "$1" 2>/dev/null; }

window_manager_running() {
    xprop -display "$1" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #'
}

# The first line a server wrote into FILE once it is there; fails when PID ends first or
# nothing comes within 30 s.
read_announcement() {
    local file="$1" pid="$2" line=""
    for _ in $(seq 300); do
        line="$(head -n 1 "$file")"
        if [[ -n "$line" ]] || ! is_alive "$pid"; then break; fi
        sleep 0.1
    done
    [[ -n "$line" ]] && echo "$line"
}

# Starts a session bus for DISPLAY, its output going to DIR/dbus.log; sets `bus_address`.
start_bus() {
    local dir="$1" display="$2" pid config
    : >"$dir/bus-address"
    mkdir -p -m 0700 "$dir/runtime"
    # The services it starts (the accessibility bus among them) see the desktop's display and a
    # runtime directory of the desktop's own, so those of two desktops never share a socket.
    # The daemon's own lines (services it activates, the file-descriptor limit it may not
    # raise) are no business of the command's output.
    # It starts no desktop portal of the system's: tests bring stand-ins (session-bus-config.sh).
    config="$("$(dirname "${BASH_SOURCE[0]}")/session-bus-config.sh" "$dir")"
    DISPLAY="$display" XDG_RUNTIME_DIR="$dir/runtime" \
        dbus-daemon --config-file="$config" --nofork --nopidfile --nosyslog --print-address=3 \
        3>"$dir/bus-address" >"$dir/dbus.log" 2>&1 &
    pid=$!
    started_pids+=("$pid")
    if ! bus_address="$(read_announcement "$dir/bus-address" "$pid")"; then
        echo "with-desktop: the session bus did not start" >&2
        cat "$dir/dbus.log" >&2
        return 1
    fi
}

# Starts Xvfb, openbox and a session bus for desktop ID; writes ID.env.
start_desktop() {
    local id="$1" dir="$work_dir/$1" xvfb_pid openbox_pid display_number="" display
    mkdir -p "$dir"
    : >"$dir/display"
    # -displayfd lets the server pick a free display number itself and write it once it
    # listens, so runs side by side never race for the same number. -noreset: by default the
    # server resets when its last client (the readiness probe) leaves, and a client connecting
    # during that reset is refused.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
        3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    started_pids+=("$xvfb_pid")
    if ! display_number="$(read_announcement "$dir/display" "$xvfb_pid")"; then
        echo "with-desktop: Xvfb did not start" >&2
        cat "$dir/xvfb.log" >&2
        return 1
    fi
    display=":$display_number"
    if ! wait_until 30 xdpyinfo -display "$display"; then
        echo "with-desktop: Xvfb on $display does not answer" >&2
        return 1
    fi

    DISPLAY="$display" openbox >"$dir/openbox.log" 2>&1 &
    openbox_pid=$!
    started_pids+=("$openbox_pid")
    if ! wait_until 30 window_manager_running "$display"; then
        echo "with-desktop: openbox did not take over $display" >&2
        is_alive "$xvfb_pid" || echo "with-desktop: Xvfb has ended" >&2
        cat "$dir/openbox.log" >&2
        return 1
    fi

    start_bus "$dir" "$display" || return 1
    printf 'DISPLAY=%q\nDBUS_SESSION_BUS_ADDRESS=%q\n' "$display" "$bus_address" \
        >"$work_dir/$id.env"
}

# The desktop's programs come with the test packages, which scripts/run.sh does not install.
needed=()
if [[ -z "${DISPLAY:-}" ]]; then needed+=(Xvfb openbox xdpyinfo xprop dbus-daemon); fi
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then needed+=(dbus-daemon); fi
for program in "${needed[@]}"; do
    if ! command -v "$program" >/dev/null; then
        echo "with-desktop: $program is missing; scripts/install-deps.sh test installs it" >&2
        exit 1
    fi
done

work_dir="$(mktemp -d "${TMPDIR:-/tmp}/halvik-desktop.XXXXXX")"
ids=()
if [[ -n "${DISPLAY:-}" ]]; then
    # A desktop is there already; it is the only one.
    bus_address="${DBUS_SESSION_BUS_ADDRESS:-}"
    if [[ -z "$bus_address" ]]; then
        mkdir -p "$work_dir/d0"
        start_bus "$work_dir/d0" "$DISPLAY" || exit 1
    fi
    printf 'DISPLAY=%q\nDBUS_SESSION_BUS_ADDRESS=%q\n' "$DISPLAY" "$bus_address" \
        >"$work_dir/d0.env"
    ids=(d0)
else
    for ((n = 0; n < desktop_count; n++)); do
        # A start can still fail for reasons outside this script (another server exiting on
        # the same display number at that moment); a fresh attempt costs a second.
        for attempt in 1 2 3; do
            kept=${#started_pids[@]}
            if start_desktop "d$n"; then break; fi
            stop_started "$kept"
            if [[ "$attempt" -eq 3 ]]; then
                echo "with-desktop: no desktop after $attempt attempts" >&2
                exit 1
            fi
            echo "with-desktop: trying again" >&2
        done
        ids+=("d$n")
    done
fi

export HALVIK_DESKTOPS="$work_dir"
set -a
# shellcheck source=/dev/null
source "$work_dir/d0.env"
set +a

set +e
"$@"
status=$?
set -e
exit "$status"
