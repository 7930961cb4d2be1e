#!/usr/bin/env bash
# Start-up time and memory of halvik-test-app against a bare WebKitGTK window, in one command:
# builds both programs, then runs bench/startup_memory.py (under scripts/with-desktop.sh when
# there is no display or session bus). See bench/README.md for what is measured and how to read it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=build
build=1
floor_vs_floor=0
passthrough=()

usage() {
    cat <<EOF
usage: bench/run.sh [options]

  -b, --build-dir DIR   CMake build directory (default: build; relative to the project root)
  -n, --runs N          measured runs per program (default: 10)
      --no-build        use the binaries already in the build directory
      --floor-vs-floor  measure the bare web view against itself (noise of the setup)
      --settle S        seconds between load and the memory reading (default: 2)
      --warmup K        unrecorded runs per program first (default: 1)
      --timeout S       seconds a run may take to load (default: 60)
      --json FILE       also write every sample to FILE
      --check           exit 1 when halvik is not within 1.10x of the floor
      --keep-dirs       keep each run's temporary HOME and program output
EOF
}

while (($#)); do
    case $1 in
        -b | --build-dir) build_dir=$2; shift 2 ;;
        --build-dir=*) build_dir=${1#*=}; shift ;;
        -n | --runs) passthrough+=(--runs "$2"); shift 2 ;;
        --no-build) build=0; shift ;;
        --floor-vs-floor) floor_vs_floor=1; passthrough+=("$1"); shift ;;
        --settle | --warmup | --timeout | --json) passthrough+=("$1" "$2"); shift 2 ;;
        --check | --keep-dirs) passthrough+=("$1"); shift ;;
        -h | --help) usage; exit 0 ;;
        *) echo "bench/run.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
done
[[ $build_dir = /* ]] || build_dir=$root/$build_dir

targets=(bench-bare-webview)
((floor_vs_floor)) || targets+=(halvik-test-app)

if ((build)); then
    if [[ ! -f $build_dir/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
    fi
    cmake --build "$build_dir" --target "${targets[@]}"
fi

# Figures from an unoptimised or instrumented build say nothing about the product.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt" 2>/dev/null || true; }
build_type=$(cache_value CMAKE_BUILD_TYPE)
sanitize=$(cache_value HALVIK_SANITIZE)
echo "build: $build_dir (${build_type:-no build type}${sanitize:+, sanitizers: $sanitize})"
if [[ $build_type != Release && $build_type != RelWithDebInfo ]] || [[ -n $sanitize ]]; then
    echo "warning: not an optimised build without sanitizers; figures are not representative" >&2
fi

find_binary() {
    local found
    found=$(find "$build_dir" -type f -name "$1" -perm -u+x -print -quit)
    if [[ -z $found ]]; then
        echo "bench/run.sh: $1 not found under $build_dir (build it, or drop --no-build)" >&2
        exit 2
    fi
    printf '%s\n' "$found"
}

args=(--floor "$(find_binary bench-bare-webview)")
if ! ((floor_vs_floor)); then
    args+=(--app "$(find_binary halvik-test-app)"
        --app-json "$root/app/app.json" --shell-json "$root/app/shell.json")
    [[ -d $root/app/assets ]] && args+=(--assets "$root/app/assets")
fi

# Debian's python3: the script needs nothing beyond the standard library.
command=(/usr/bin/python3 "$root/bench/startup_memory.py" "${args[@]}" "${passthrough[@]}")
# with-desktop.sh adds only what is missing: Xvfb and openbox without DISPLAY, a session bus
# without DBUS_SESSION_BUS_ADDRESS. Both programs then run on the same desktop.
if [[ -z ${DISPLAY:-} || -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
    exec "$root/scripts/with-desktop.sh" "${command[@]}"
fi
exec "${command[@]}"
