#!/usr/bin/env bash
# Download throughput and memory: bench/downloads.sh [-b BUILD_DIR] [-n RUNS]. Builds
# halvik-test-app and runs bench/downloads.py on a desktop (scripts/with-desktop.sh provides one
# when there is no display or session bus).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=build
runs=3
while (($#)); do
    case $1 in
        -b | --build-dir) build_dir=$2; shift 2 ;;
        -n | --runs) runs=$2; shift 2 ;;
        *) echo "usage: bench/downloads.sh [-b BUILD_DIR] [-n RUNS]" >&2; exit 2 ;;
    esac
done
[[ $build_dir = /* ]] || build_dir=$root/$build_dir
[[ -f $build_dir/CMakeCache.txt ]] || cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --target halvik-test-app
command=(/usr/bin/python3 "$root/bench/downloads.py" --app "$build_dir/halvik-test-app" --runs "$runs")
if [[ -z ${DISPLAY:-} || -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
    exec "$root/scripts/with-desktop.sh" "${command[@]}"
fi
exec "${command[@]}"
