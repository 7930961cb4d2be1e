#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over the program's own sources (src/), using the
# compile commands of the build directory (HALVIK_BUILD_DIR, default build/, built first by
# scripts/build.sh). Any finding fails. HALVIK_TIDY_FILES, a regular expression of paths, narrows
# it (the second backend's build checks only its own folders and the engine's, which it compiles
# against another WebKit).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVIK_BUILD_DIR:-$root/build}"
if [[ ! -f "$build_dir/compile_commands.json" ]]; then
    echo "tidy: no $build_dir/compile_commands.json; run scripts/build.sh first" >&2
    exit 1
fi
jobs="$(nproc)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# run-clang-tidy exits non-zero when a check reports, as every check is an error here.
files="${HALVIK_TIDY_FILES:-$root/src/.*\\.cpp\$}"
if ! run-clang-tidy -p "$build_dir" -j "$jobs" -quiet "$files" >"$log" 2>&1; then
    grep -E -A3 '(error|warning):' "$log" | grep -v 'warnings generated' >&2 || cat "$log" >&2
    echo "tidy: clang-tidy found problems" >&2
    exit 1
fi
echo "tidy: clean"
