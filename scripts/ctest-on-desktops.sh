#!/usr/bin/env bash
# Runs ctest with ARG... on HALVIK_TEST_DESKTOPS (default 2) virtual desktops from
# with-desktop.sh: tests that need a desktop get one of their own, so that many end-to-end tests
# run at once, and tests that need none run beside them.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
desktops="${HALVIK_TEST_DESKTOPS:-2}"
# As many tests at once as there are desktops: an end-to-end test waits for a free desktop
# (tests/on_desktop.sh), and its time limit runs while it waits.
jobs="$desktops"

# A test that fails is run once more, so that one slow start on a busy machine shows its
# diagnosis (the first attempt's output, with where a stuck application waited, stays in the
# log) beside the rest of the run. A second try is never silent: every test that passed only on
# it is named at the end, and in a file for the summary of scripts/test.sh.
log="$(mktemp "${TMPDIR:-/tmp}/halvik-ctest.XXXXXX")"
trap 'rm -f "$log"' EXIT
status=0
"$root/scripts/with-desktop.sh" --desktops "$desktops" \
    ctest -j "$jobs" --repeat until-pass:2 "$@" 2>&1 | tee "$log" || status=$?

# "Test #N: NAME ....***Failed" (or Timeout, Exception) and later "Test #N: NAME .... Passed".
retried="$(awk '
    match($0, /Test +#[0-9]+: [^ ]+/) {
        name = substr($0, RSTART, RLENGTH); sub(/.*: /, "", name)
        if ($0 ~ /\*\*\*|Exception|Timeout|Not Run/) failed[name] = 1
        else if ($0 ~ / Passed / && failed[name]) print name
    }' "$log" | LC_ALL=C sort -u)"
# HALVIK_RETRY_REPORT names the file (default: Testing/passed-on-retry.txt of the build directory).
report="${HALVIK_RETRY_REPORT:-${HALVIK_BUILD_DIR:-$root/build}/Testing/passed-on-retry.txt}"
mkdir -p "$(dirname "$report")"
printf '%s' "${retried:+$retried$'\n'}" > "$report"
if [[ -n "$retried" ]]; then
    echo "ctest: passed only on a second try ($(wc -l <<< "$retried")):" $retried >&2
fi
exit "$status"
