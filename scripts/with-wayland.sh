#!/usr/bin/env bash
# Runs CMD... in a Wayland session of its own.
#
#   with-wayland.sh CMD [ARG...]
#
# Starts sway on wlroots' headless backend (no screen, no input devices, software rendering),
# with a D-Bus session bus and runtime directories of its own, and runs CMD with:
#   WAYLAND_DISPLAY           the compositor's socket, as an absolute path, so a client finds it
#                             whatever its own XDG_RUNTIME_DIR is
#   SWAYSOCK                  the compositor's IPC socket: `swaymsg -t get_tree` shows the windows
#                             (visible, size, full-screen) as the compositor sees them
#   DBUS_SESSION_BUS_ADDRESS  the session's bus
#   XDG_RUNTIME_DIR           the session's runtime directory
# and without DISPLAY, so GTK picks its Wayland backend. Every window floats, as on a stacking
# desktop, so windows keep the size they ask for. sway refuses to run as root; started by root,
# it runs as the unprivileged user `nobody` (root's programs still reach its sockets). Whatever
# this script started is stopped by PID on exit, and CMD's exit status is passed on; the
# servers' output is shown only when the session fails to start.
set -euo pipefail

[[ $# -gt 0 ]] || {
    echo "usage: $0 CMD [ARG...]" >&2
    exit 2
}

for program in sway swaymsg dbus-daemon; do
    if ! command -v "$program" >/dev/null; then
        echo "with-wayland: $program is missing; scripts/install-deps.sh test installs it" >&2
        exit 1
    fi
done

started_pids=()
work_dir=""

# shellcheck source=scripts/stop-pid.sh
source "$(dirname "${BASH_SOURCE[0]}")/stop-pid.sh"

cleanup() {
    local i
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do stop_pid "${started_pids[i]}"; done
    if [[ -n "$work_dir" ]]; then rm -rf "$work_dir"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

is_alive() { kill -0 "$1" 2>/dev/null; }

# Polls until a command succeeds, for up to 30 s while PID runs; fails otherwise.
wait_while_alive() {
    local pid="$1"
    shift
    for _ in $(seq 300); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        is_alive "$pid" || return 1
        sleep 0.1
    done
    return 1
}

work_dir="$(mktemp -d "${TMPDIR:-/tmp}/halvik-wayland.XXXXXX")"
chmod 0755 "$work_dir"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK

# The session bus, with a runtime directory of its own for the services it starts, and no
# desktop portal of the system's: tests bring stand-ins (session-bus-config.sh).
mkdir -m 0700 "$work_dir/runtime"
: >"$work_dir/bus-address"
bus_config="$("$(dirname "${BASH_SOURCE[0]}")/session-bus-config.sh" "$work_dir")"
XDG_RUNTIME_DIR="$work_dir/runtime" \
    dbus-daemon --config-file="$bus_config" --nofork --nopidfile --nosyslog --print-address=3 \
    3>"$work_dir/bus-address" >"$work_dir/dbus.log" 2>&1 &
bus_pid=$!
started_pids+=("$bus_pid")
if ! wait_while_alive "$bus_pid" test -s "$work_dir/bus-address"; then
    echo "with-wayland: the session bus did not start" >&2
    cat "$work_dir/dbus.log" >&2
    exit 1
fi
bus_address="$(head -n 1 "$work_dir/bus-address")"

# The compositor's own runtime directory (its Wayland and IPC sockets) and configuration.
compositor_dir="$work_dir/compositor"
mkdir -m 0700 "$compositor_dir"
cat >"$work_dir/sway.config" <<'CONFIG'
output HEADLESS-1 resolution 1920x1080 position 0 0
xwayland disable
for_window [app_id=".*"] floating enable
CONFIG
run_as=()
if [[ "$(id -u)" -eq 0 ]]; then
    chown nobody:nogroup "$compositor_dir"
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
env -u DBUS_SESSION_BUS_ADDRESS HOME="$compositor_dir" XDG_RUNTIME_DIR="$compositor_dir" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${run_as[@]}" sway --config "$work_dir/sway.config" >"$work_dir/sway.log" 2>&1 &
sway_pid=$!
started_pids+=("$sway_pid")

ipc_socket() { compgen -G "$compositor_dir/sway-ipc.*.sock" | head -n 1; }
answers() { SWAYSOCK="$(ipc_socket)" swaymsg -t get_outputs; }
if ! wait_while_alive "$sway_pid" answers; then
    echo "with-wayland: sway did not start" >&2
    cat "$work_dir/sway.log" >&2
    exit 1
fi
wayland_socket=""
for socket in "$compositor_dir"/wayland-*; do
    [[ -S "$socket" ]] && wayland_socket="$socket" && break
done
if [[ -z "$wayland_socket" ]]; then
    echo "with-wayland: sway opened no Wayland socket" >&2
    cat "$work_dir/sway.log" >&2
    exit 1
fi

export WAYLAND_DISPLAY="$wayland_socket"
SWAYSOCK="$(ipc_socket)"
export SWAYSOCK
export DBUS_SESSION_BUS_ADDRESS="$bus_address"
export XDG_RUNTIME_DIR="$work_dir/runtime"

set +e
"$@"
status=$?
set -e
exit "$status"
