#!/usr/bin/env bash
# Runs ctest with ARG... on HALVIK_TEST_DESKTOPS (default 2) virtual desktops from
# with-desktop.sh: tests that need a desktop get one of their own, so that many end-to-end tests
# run at once, and tests that need none run beside them.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
desktops="${HALVIK_TEST_DESKTOPS:-2}"
jobs="$(nproc)"
if [[ "$desktops" -gt "$jobs" ]]; then jobs="$desktops"; fi

# A test that fails is run once more, and fails the run only if it fails again: on a small,
# busy machine an application now and then takes longer to show its window than a test waits
# (1 start in several hundred, under the load of the whole suite). The first attempt's output,
# with where a stuck application waited, stays in the log.
# The list of desktops exists only once the desktops do, so it is named inside.
exec "$root/scripts/with-desktop.sh" --desktops "$desktops" \
    bash -c 'exec ctest --resource-spec-file "$HALVIK_DESKTOPS/resources.json" "$@"' ctest \
    -j "$jobs" --repeat until-pass:2 "$@"
