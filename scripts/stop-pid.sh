# Sourced by the scripts that start desktops: stop_pid PID ends a process they started, politely
# first (SIGTERM, up to 5 s), then for good, and reaps it.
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
