#!/usr/bin/env bash
# Runs CMD... on a desktop. Without DISPLAY it starts Xvfb on a free display and openbox on it;
# without a session bus it runs CMD under dbus-run-session. Whatever it started is stopped by
# PID on exit, and CMD's exit status is passed on.
set -euo pipefail

if [[ $# -eq 0 ]]; then
    echo "usage: $0 CMD [ARG...]" >&2
    exit 2
fi

started_pids=()
work_dir=""

stop_pid() {
    local pid="$1"
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

stop_started() {
    local i
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
        stop_pid "${started_pids[i]}"
    done
    started_pids=()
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
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #'
}

# Starts Xvfb and openbox, exporting DISPLAY; on failure stops them and says why.
start_desktop() {
    local display_file="$work_dir/display" xvfb_pid openbox_pid display_number=""
    : >"$display_file"
    # -displayfd lets the server pick a free display number itself and write it once it
    # listens, so runs side by side never race for the same number. -noreset: by default the
    # server resets when its last client (the readiness probe) leaves, and a client connecting
    # during that reset is refused.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
        3>"$display_file" >"$work_dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    started_pids+=("$xvfb_pid")

    for _ in $(seq 300); do
        display_number="$(tr -dc '0-9' <"$display_file")"
        if [[ -n "$display_number" ]] || ! is_alive "$xvfb_pid"; then break; fi
        sleep 0.1
    done
    if [[ -z "$display_number" ]]; then
        echo "with-desktop: Xvfb did not start" >&2
        cat "$work_dir/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$display_number"
    if ! wait_until 30 xdpyinfo; then
        echo "with-desktop: Xvfb on $DISPLAY does not answer" >&2
        return 1
    fi

    openbox >"$work_dir/openbox.log" 2>&1 &
    openbox_pid=$!
    started_pids+=("$openbox_pid")
    if ! wait_until 30 window_manager_running; then
        echo "with-desktop: openbox did not take over $DISPLAY" >&2
        is_alive "$xvfb_pid" || echo "with-desktop: Xvfb has ended" >&2
        cat "$work_dir/openbox.log" >&2
        return 1
    fi
}

if [[ -z "${DISPLAY:-}" ]]; then
    work_dir="$(mktemp -d "${TMPDIR:-/tmp}/halvik-desktop.XXXXXX")"
    # A start can still fail for reasons outside this script (another server exiting on the
    # same display number at that moment); a fresh attempt costs a second.
    for attempt in 1 2 3; do
        if start_desktop; then break; fi
        stop_started
        unset DISPLAY
        if [[ "$attempt" -eq 3 ]]; then
            echo "with-desktop: no desktop after $attempt attempts" >&2
            exit 1
        fi
        echo "with-desktop: trying again" >&2
    done
fi

command=("$@")
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
    command=(dbus-run-session -- "$@")
fi

set +e
"${command[@]}"
status=$?
set -e
exit "$status"
