#!/usr/bin/env bash
# Time to pack a site and the size of what it makes: bench/pack.sh [-b BUILD_DIR] [-n RUNS].
# Builds halvik and halvik-pack, installs them stripped into a temporary prefix (as users have
# them), then packs a loopback address RUNS times. Nothing listens there over https, so no icon is
# fetched: the figure is the packer's own work (copy, trailer, letter icon, dpkg-deb).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=build
runs=10
while (($#)); do
    case $1 in
        -b | --build-dir) build_dir=$2; shift 2 ;;
        -n | --runs) runs=$2; shift 2 ;;
        *) echo "usage: bench/pack.sh [-b BUILD_DIR] [-n RUNS]" >&2; exit 2 ;;
    esac
done
[[ $build_dir = /* ]] || build_dir=$root/$build_dir
[[ -f $build_dir/CMakeCache.txt ]] || cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --target halvik halvik-pack > /dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/halvik-bench-pack.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build_dir" --prefix "$scratch/prefix" --strip > /dev/null

times=()
for ((run = 1; run <= runs; run++)); do
    out="$scratch/out-$run"
    started=$(date +%s%N)
    "$scratch/prefix/bin/halvik-pack" http://127.0.0.1:9/ --name Bench --id org.example.bench \
        --out "$out" > /dev/null 2>&1
    times+=($((($(date +%s%N) - started) / 1000000)))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
deb=("$scratch"/out-1/*.deb)
printf 'packing, %d runs (ms): median %d, min %d, max %d\n' "$runs" \
    "${sorted[$((runs / 2))]}" "${sorted[0]}" "${sorted[$((runs - 1))]}"
printf 'installed halvik: %d bytes; .deb: %d bytes; folder: %s\n' \
    "$(stat -c %s "$scratch/prefix/bin/halvik")" "$(stat -c %s "${deb[0]}")" \
    "$(du -sh "$scratch/out-1/bench" | cut -f1)"
