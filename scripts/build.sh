#!/usr/bin/env bash
# Configures and builds Halvik with Ninja (RelWithDebInfo): everything, or only the targets named
# as arguments. The build directory is build/ at the top of the tree unless HALVIK_BUILD_DIR
# names another one. Compiler warnings are errors (HALVIK_WERROR, ON unless set otherwise) for
# every script alike, so scripts/run.sh and scripts/test.sh compile the same commands and neither
# rebuilds what the other built; HALVIK_WERROR=OFF builds with a compiler newer than Debian 12's,
# whose new warnings the code may not yet answer. HALVIK_SHELL_BACKEND picks the backend (gtk, the
# default, or gtk4); give each its own HALVIK_BUILD_DIR.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVIK_BUILD_DIR:-$root/build}"

targets=()
if [[ $# -gt 0 ]]; then
    targets=(--target "$@")
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHALVIK_WERROR="${HALVIK_WERROR:-ON}" -DHALVIK_SHELL_BACKEND="${HALVIK_SHELL_BACKEND:-gtk}"
cmake --build "$build_dir" "${targets[@]}"
