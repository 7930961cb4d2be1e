#!/usr/bin/env bash
# Runs CMD... on a desktop of its own. scripts/with-desktop.sh starts the desktops and lists them
# in HALVIK_DESKTOPS (<id>.env, with a <id>.lock beside each); the test takes the first desktop
# whose lock is free, waiting while all are taken, and runs with that desktop's DISPLAY and
# session bus while tests on other desktops run beside it. With one desktop, tests take it one
# at a time, whatever ctest's -j says. Outside with-desktop.sh (a desktop session of one's own)
# CMD runs as it is.
set -euo pipefail

if [[ -z "${HALVIK_DESKTOPS:-}" ]]; then
    exec "$@"
fi

shopt -s nullglob
desktops=("$HALVIK_DESKTOPS"/*.env)
if [[ ${#desktops[@]} -eq 0 ]]; then
    echo "on_desktop: no desktop in $HALVIK_DESKTOPS" >&2
    exit 1
fi

# What flock answers for a lock that another test holds; no test exits with it.
readonly kTaken=223
while true; do
    for desktop in "${desktops[@]}"; do
        status=0
        # -o: the lock stays with flock itself, not with CMD and whatever CMD leaves running.
        (
            set -a
            # shellcheck source=/dev/null
            source "$desktop"
            set +a
            exec flock -n -E "$kTaken" -o "${desktop%.env}.lock" "$@"
        ) || status=$?
        [[ $status -eq $kTaken ]] || exit "$status"
    done
    sleep 0.2
done
