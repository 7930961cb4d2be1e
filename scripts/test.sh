#!/usr/bin/env bash
# Runs the tests.
#
#   scripts/test.sh          the whole plain suite: formatting, unit tests, end-to-end tests of
#                            the real application (built on GTK 3, then again on GTK 4),
#                            installation checks and script tests
#   scripts/test.sh --full   the plain suite, then every fuzz target for FUZZ_SECONDS (30) each,
#                            the unit and end-to-end tests under AddressSanitizer and
#                            UndefinedBehaviorSanitizer, and the unit tests of shared state under
#                            ThreadSanitizer, and clang-tidy over the program's sources. This is
#                            what CI runs.
#
# Compiler warnings are errors in these builds, as in every build of scripts/build.sh.
#
# It installs what is missing first. The end-to-end tests run on virtual desktops that
# with-desktop.sh starts, HALVIK_TEST_DESKTOPS of them (default 2) side by side.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVIK_BUILD_DIR:-$root/build}"
export HALVIK_BUILD_DIR="$build_dir"

full=0
case "${1:-}" in
    "") ;;
    --full) full=1 ;;
    *)
        echo "usage: $0 [--full]" >&2
        exit 2
        ;;
esac

# shellcheck source=scripts/lib/phase-timer.sh
source "$root/scripts/lib/phase-timer.sh"
# The end-to-end tests that passed only when run again, plain and under the sanitizers: each
# is a fault to find, not noise.
print_retries() {
    local report
    for report in "$build_dir/Testing/passed-on-retry.txt" \
        "${HALVIK_GTK4_BUILD_DIR:-$root/build-gtk4}/Testing/passed-on-retry.txt" \
        "${HALVIK_ASAN_BUILD_DIR:-$root/build-asan}/Testing/passed-on-retry.txt"; do
        if [[ -s "$report" ]]; then
            echo "test: passed only on a second try ($report):" $(cat "$report") >&2
        fi
    done
}
rm -f "$build_dir/Testing/passed-on-retry.txt" \
    "${HALVIK_GTK4_BUILD_DIR:-$root/build-gtk4}/Testing/passed-on-retry.txt" \
    "${HALVIK_ASAN_BUILD_DIR:-$root/build-asan}/Testing/passed-on-retry.txt"
trap 'print_retries; print_phase_times test' EXIT

if [[ $full -eq 1 ]]; then
    timed packages "$root/scripts/install-deps.sh" full
else
    timed packages "$root/scripts/install-deps.sh" test
fi

# Formatting first: it fails in seconds rather than after the build.
check_format() {
    local sources
    mapfile -d '' sources < <(find "$root/src" "$root/tests" "$root/bench" -type f \
        \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null | sort -z)
    [[ ${#sources[@]} -eq 0 ]] || clang-format --dry-run -Werror "${sources[@]}"
}
timed format check_format

timed build "$root/scripts/build.sh"
# The second backend (GTK 4 + WebKitGTK 6.0), built beside the first: the seam and the engine's
# compatibility header hold for both. Its programs only: the one end-to-end test program drives
# either backend's application and packer.
gtk4_build_dir="${HALVIK_GTK4_BUILD_DIR:-$root/build-gtk4}"
timed gtk4-build env HALVIK_SHELL_BACKEND=gtk4 HALVIK_BUILD_DIR="$gtk4_build_dir" \
    "$root/scripts/build.sh" halvik halvik-test-app halvik-pack
timed whiteboard "$root/scripts/build-whiteboard.sh"

timed tests "$root/scripts/ctest-on-desktops.sh" --test-dir "$build_dir" --output-on-failure \
    --no-tests=error
# The whole end-to-end suite again against the second backend, on X11 and on Wayland; what that
# backend cannot do skips with the reason (tests/e2e/harness/backend_gaps.h).
timed tests-gtk4 env HALVIK_TEST_APP="$gtk4_build_dir/halvik-test-app" \
    HALVIK_TEST_PACK="$gtk4_build_dir/halvik-pack" HALVIK_TEST_APP_BACKEND=gtk4 \
    HALVIK_RETRY_REPORT="$gtk4_build_dir/Testing/passed-on-retry.txt" \
    "$root/scripts/ctest-on-desktops.sh" --test-dir "$build_dir" --label-regex '^e2e$' \
    --output-on-failure --no-tests=error

[[ $full -eq 1 ]] || exit 0

timed tidy "$root/scripts/tidy.sh"
timed tidy-gtk4 env HALVIK_BUILD_DIR="${HALVIK_GTK4_BUILD_DIR:-$root/build-gtk4}" \
    HALVIK_TIDY_FILES="$root/src/shell/(gtk4|webkit)/.*\\.cpp\$" "$root/scripts/tidy.sh"

# The decoders of outside bytes under libFuzzer, for a bounded time each.
export FUZZ_SECONDS="${FUZZ_SECONDS:-30}"
timed fuzz "$root/scripts/fuzz.sh"

# The unit and end-to-end tests under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# unit tests of state shared between threads under ThreadSanitizer, each in a build directory of
# its own.
timed asan "$root/scripts/sanitize.sh" asan
timed tsan "$root/scripts/sanitize.sh" tsan
