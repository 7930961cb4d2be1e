#!/usr/bin/env bash
# Every goal against the floor in one run: bench/goals.sh [-b BUILD_DIR] [ARGS of goals.py].
# Builds halvik-test-app, bench-bare-webview and the whiteboard page, then runs bench/goals.py on
# a desktop (scripts/with-desktop.sh provides one when there is no display or session bus).
# -b build-gtk4 measures the GTK 4 backend against the same floor (bench/CMakeLists.txt).
# bench/README.md says what each phase measures; `bench/goals.sh --help` lists the options.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=build
build=1
passthrough=()
while (($#)); do
    case $1 in
        -b | --build-dir) build_dir=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        *) passthrough+=("$1"); shift ;;
    esac
done
[[ $build_dir = /* ]] || build_dir=$root/$build_dir

if ((build)); then
    [[ -f $build_dir/CMakeCache.txt ]] ||
        cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build_dir" --target halvik-test-app bench-bare-webview
    HALVIK_BUILD_DIR=$build_dir "$root/scripts/build-whiteboard.sh"
fi

find_binary() {
    find "$build_dir" -type f -name "$1" -perm -u+x -print -quit
}
args=(--floor "$(find_binary bench-bare-webview)" --app "$(find_binary halvik-test-app)"
    --app-json "$root/app/app.json" --shell-json "$root/app/shell.json"
    --whiteboard "$build_dir/whiteboard")
[[ -d $root/app/assets ]] && args+=(--assets "$root/app/assets")

command=(/usr/bin/python3 "$root/bench/goals.py" "${args[@]}" "${passthrough[@]}")
if [[ -z ${DISPLAY:-} || -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
    exec "$root/scripts/with-desktop.sh" "${command[@]}"
fi
exec "${command[@]}"
