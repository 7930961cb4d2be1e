#!/usr/bin/env bash
# Runs the tests.
#
#   scripts/test.sh          the whole plain suite: formatting, unit tests, end-to-end tests of
#                            the real application, installation checks and script tests
#   scripts/test.sh --full   the plain suite, then every fuzz target for FUZZ_SECONDS (30) each,
#                            the unit and end-to-end tests under AddressSanitizer and
#                            UndefinedBehaviorSanitizer, and the unit tests of shared state under
#                            ThreadSanitizer, and clang-tidy over the program's sources. This is
#                            what CI runs.
#
# Compiler warnings are errors in these builds (HALVIK_WERROR).
#
# It installs what is missing first. The end-to-end tests run on virtual desktops that
# with-desktop.sh starts, HALVIK_TEST_DESKTOPS of them (default 2) side by side.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVIK_BUILD_DIR:-$root/build}"
export HALVIK_BUILD_DIR="$build_dir"
export HALVIK_WERROR=ON

full=0
case "${1:-}" in
    "") ;;
    --full) full=1 ;;
    *)
        echo "usage: $0 [--full]" >&2
        exit 2
        ;;
esac

# Where the time went, for the line printed at the end.
timings=""
phase_started=$SECONDS
timed() {
    local name="$1"
    shift
    "$@"
    local seconds=$((SECONDS - phase_started))
    timings+="${timings:+, }$name $((seconds / 60))m$((seconds % 60))s"
    phase_started=$SECONDS
}
trap '[[ -z "$timings" ]] || echo "test: $timings" >&2' EXIT

if [[ $full -eq 1 ]]; then
    "$root/scripts/install-deps.sh" full
else
    "$root/scripts/install-deps.sh" test
fi

# Formatting first: it fails in seconds rather than after the build.
mapfile -d '' sources < <(find "$root/src" "$root/tests" "$root/bench" -type f \
    \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null | sort -z)
if [[ ${#sources[@]} -gt 0 ]]; then
    clang-format --dry-run -Werror "${sources[@]}"
fi

timed build "$root/scripts/build.sh"
timed whiteboard "$root/scripts/build-whiteboard.sh"

timed tests "$root/scripts/ctest-on-desktops.sh" --test-dir "$build_dir" --output-on-failure \
    --no-tests=error

[[ $full -eq 1 ]] || exit 0

timed tidy "$root/scripts/tidy.sh"

# The decoders of outside bytes under libFuzzer, for a bounded time each.
export FUZZ_SECONDS="${FUZZ_SECONDS:-30}"
timed fuzz "$root/scripts/fuzz.sh"

# The unit and end-to-end tests under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# unit tests of state shared between threads under ThreadSanitizer, each in a build directory of
# its own.
timed asan "$root/scripts/sanitize.sh" asan
timed tsan "$root/scripts/sanitize.sh" tsan
