#!/usr/bin/env bash
# Installs what is missing, builds, checks formatting and runs every test. The end-to-end tests
# need a desktop: with-desktop.sh starts Xvfb, openbox and a session bus when there is none.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVIK_BUILD_DIR:-$root/build}"
export HALVIK_BUILD_DIR="$build_dir"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
"$root/scripts/build-whiteboard.sh"

mapfile -d '' sources < <(find "$root/src" "$root/tests" "$root/bench" -type f \
    \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null | sort -z)
if [[ ${#sources[@]} -gt 0 ]]; then
    clang-format --dry-run -Werror "${sources[@]}"
fi

"$root/scripts/with-desktop.sh" \
    ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

[[ "${HALVIK_QUICK:-0}" == 1 ]] && exit 0

# The decoders of outside bytes under libFuzzer, for a bounded time each.
FUZZ_SECONDS="${FUZZ_SECONDS:-30}" "$root/scripts/fuzz.sh"

# Everything once more under AddressSanitizer and UndefinedBehaviorSanitizer, and the unit tests
# of state shared between threads under ThreadSanitizer, each in a build directory of its own.
"$root/scripts/sanitize.sh"
