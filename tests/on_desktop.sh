#!/usr/bin/env bash
# Runs CMD... on the desktop CTest gave this test. scripts/with-desktop.sh starts the desktops
# and lists them in HALVIK_DESKTOPS; CTest hands each test that asks for one the id of a free
# desktop (CTEST_RESOURCE_GROUP_0_DESKTOP="id:d1,slots:1"). The test then runs with that
# desktop's DISPLAY and session bus, while tests on other desktops run beside it.
#
# Without an assignment (ctest run without the desktops' resource file) every test takes the
# first desktop, one at a time: a lock keeps two tests from sharing a display, whatever -j says.
# Outside with-desktop.sh (a desktop session of one's own) CMD runs as it is.
set -euo pipefail

if [[ -z "${HALVIK_DESKTOPS:-}" ]]; then
    exec "$@"
fi

desktop=d0
assigned="${CTEST_RESOURCE_GROUP_0_DESKTOP:-}"
if [[ "$assigned" =~ ^id:([a-z0-9_]+), ]]; then
    desktop="${BASH_REMATCH[1]}"
fi
if [[ ! -f "$HALVIK_DESKTOPS/$desktop.env" ]]; then
    echo "on_desktop: no desktop \"$desktop\" in $HALVIK_DESKTOPS" >&2
    exit 1
fi
set -a
# shellcheck source=/dev/null
source "$HALVIK_DESKTOPS/$desktop.env"
set +a
# -o: the lock stays with flock itself, not with CMD and whatever CMD leaves running.
exec flock -o "$HALVIK_DESKTOPS/$desktop.lock" "$@"
