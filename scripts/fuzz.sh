#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for FUZZ_SECONDS (default 30),
# starting from its seed corpus tests/fuzz/<name>/. Fails on any crash, leak, sanitizer report,
# broken property or hang. Names given as arguments ("url", "window_snapshot") run only those;
# FUZZ_SECONDS=0 replays the seed corpora once and stops.
#
# New inputs go to build-fuzz/corpus/<name>/, never into the seed corpus; an input that fails is
# kept in build-fuzz/artifacts/<name>/, ready to be added to the seeds once the fault is fixed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVIK_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-30}"
jobs="${FUZZ_JOBS:-$(nproc)}"
fuzz_dir="$root/tests/fuzz"

# The longest input worth trying per target: a bit above the largest real input.
declare -A max_len=(
    [accelerator]=128
    [app_documents]=8192
    [bridge_question]=1024
    [asset_path]=512
    [command_args]=4096
    [icon_links]=8192
    [site_names]=8192
    [loopback_request]=4096
    [numbered_path]=512
    [origin_access]=256
    [packed_trailer]=4096
    [request_address]=1024
    [url]=1024
    [window_title]=1024
    [window_snapshot]=1024
)
default_max_len=4096

cmake -S "$fuzz_dir" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir"

targets=()
if [[ $# -gt 0 ]]; then
    targets=("$@")
else
    for source in "$fuzz_dir"/*_fuzz.cpp; do
        name="$(basename "$source" _fuzz.cpp)"
        targets+=("$name")
    done
fi

# Views into freed or returned-from buffers are the likely fault of parsers built on
# string_view, hence the checks for use after return and for string functions.
asan_options=(detect_leaks=1 halt_on_error=1 strict_string_checks=1
    detect_stack_use_after_return=1 check_initialization_order=1)
ASAN_OPTIONS="$(IFS=:; echo "${asan_options[*]}")"
export ASAN_OPTIONS
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Runs one target; its output goes to build-fuzz/logs/<name>.log.
run_target() {
    local name="$1"
    local binary="$build_dir/${name}_fuzz" seeds="$fuzz_dir/$name"
    local corpus="$build_dir/corpus/$name" artifacts="$build_dir/artifacts/$name/"
    local log="$build_dir/logs/$name.log"
    if [[ ! -x "$binary" || ! -d "$seeds" ]]; then
        echo "fuzz: $name: no target $binary or no seed corpus $seeds" >"$log"
        return 2
    fi
    mkdir -p "$corpus" "$artifacts"
    # FUZZ_SECONDS=0 only replays the corpora (libFuzzer reads a time limit of 0 as none).
    local budget=(-max_total_time="$seconds")
    if [[ "$seconds" -eq 0 ]]; then budget=(-runs=0); fi
    local options=(
        "${budget[@]}" -max_len="${max_len[$name]:-$default_max_len}" -rss_limit_mb=2048
        -malloc_limit_mb=2048 -timeout=25 -detect_leaks=1 -print_final_stats=1
        -artifact_prefix="$artifacts"
    )
    if [[ -f "$fuzz_dir/$name.dict" ]]; then options+=(-dict="$fuzz_dir/$name.dict"); fi
    "$binary" "${options[@]}" "$corpus" "$seeds" >"$log" 2>&1
}

# One line per target; the whole log when it found something.
report() {
    local name="$1" status="$2" log="$build_dir/logs/$1.log"
    local runs artifacts
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    artifacts="$(find "$build_dir/artifacts/$name" -type f 2>/dev/null | wc -l)"
    if [[ "$status" -eq 0 && "$artifacts" -eq 0 ]] &&
        ! grep -qE 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:' "$log"; then
        echo "fuzz: $name: ${runs:-?} runs in ${seconds} s, no findings"
        return 0
    fi
    echo "fuzz: $name: FAILED (exit status $status, ${runs:-?} runs); log $log:" >&2
    tail -n 80 "$log" >&2
    find "$build_dir/artifacts/$name" -type f -printf 'fuzz: kept input %p\n' >&2
    return 1
}

mkdir -p "$build_dir/logs"
rm -rf "$build_dir/artifacts"
failed=()
declare -A running=()
finish_one() {
    local pid status=0
    wait -n -p pid "${!running[@]}" || status=$?
    local name="${running[$pid]}"
    unset "running[$pid]"
    report "$name" "$status" || failed+=("$name")
}
for name in "${targets[@]}"; do
    while [[ ${#running[@]} -ge $jobs ]]; do finish_one; done
    run_target "$name" &
    running[$!]="$name"
done
while [[ ${#running[@]} -gt 0 ]]; do finish_one; done

if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz: findings in ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds} s each without findings"
