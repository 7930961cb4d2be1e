#!/usr/bin/env bash
# The timing line of scripts/test.sh names every phase that ran, the failed one with "failed",
# even when the failure stops the script.
#
#   phase_timer_test.sh SOURCE_DIR
set -euo pipefail

root="${1:?usage: $0 SOURCE_DIR}"

line="$(bash -c '
    set -euo pipefail
    source "$1/scripts/lib/phase-timer.sh"
    trap "print_phase_times test" EXIT
    timed first true
    timed second false
    timed third true
' phase-timer-test "$root" 2>&1 >/dev/null)" && status=0 || status=$?

expected="test: first 0m0s, second 0m0s failed"
failures=0
[[ $status -ne 0 ]] || { echo "FAIL: the script went on after a failed phase" >&2; failures=1; }
[[ "$line" == "$expected" ]] ||
    { echo "FAIL: expected the line '$expected', got '$line'" >&2; failures=1; }
[[ $failures -eq 0 ]] || exit 1
echo "all checks passed"
