#!/usr/bin/env bash
# Configures and builds Halvik with Ninja (RelWithDebInfo): everything, or only the targets named
# as arguments. The build directory is build/ at the top of the tree unless HALVIK_BUILD_DIR
# names another one. HALVIK_WERROR=ON makes compiler warnings errors (the test command sets it).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVIK_BUILD_DIR:-$root/build}"

targets=()
if [[ $# -gt 0 ]]; then
    targets=(--target "$@")
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHALVIK_WERROR="${HALVIK_WERROR:-OFF}"
cmake --build "$build_dir" "${targets[@]}"
