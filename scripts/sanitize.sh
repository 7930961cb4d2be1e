#!/usr/bin/env bash
# Runs the tests under sanitizers, each build in a directory of its own:
#   build-asan/  AddressSanitizer and UndefinedBehaviorSanitizer: the unit tests, and the
#                end-to-end tests against this build of the application, on the desktops of
#                with-desktop.sh;
#   build-tsan/  ThreadSanitizer: the unit tests of the code that shares state between threads
#                (the worker pool, downloads running side by side, the HTTP client, the
#                window-state file).
# Fails on the first sanitizer report. "asan" or "tsan" as the only argument runs one half.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVIK_BUILD_DIR:-$root/build}"
asan_dir="${HALVIK_ASAN_BUILD_DIR:-$root/build-asan}"
tsan_dir="${HALVIK_TSAN_BUILD_DIR:-$root/build-tsan}"
which="${1:-all}"

configure() {
    cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVIK_SANITIZE="$2" \
        >/dev/null
}

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_asan() {
    configure "$asan_dir" address,undefined
    # What the sanitizers watch is our code: the libraries, through the unit tests and through
    # the application the end-to-end tests start. The end-to-end tests only drive that
    # application from outside, so the plain build's test program drives this build's
    # application (HALVIK_TEST_APP) instead of being built a second time.
    cmake --build "$asan_dir" --target halvik-unit-tests halvik-test-app
    HALVIK_BUILD_DIR="$build_dir" "$root/scripts/build.sh" halvik-e2e-tests
    HALVIK_BUILD_DIR="$build_dir" "$root/scripts/build-whiteboard.sh"
    # Our own code leaks nothing, so the unit tests check for leaks. GTK and WebKit keep
    # per-process allocations until exit by design, so the end-to-end run does not.
    ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_init_order=1" \
        ctest --test-dir "$asan_dir" --output-on-failure -j "$(nproc)" --no-tests=error \
        -L '^unit$'
    ASAN_OPTIONS="detect_leaks=0:halt_on_error=1" HALVIK_TEST_APP="$asan_dir/halvik-test-app" \
        HALVIK_RETRY_REPORT="$asan_dir/Testing/passed-on-retry.txt" "$root/scripts/ctest-on-desktops.sh" --test-dir "$build_dir" --output-on-failure \
        --no-tests=error -L '^e2e$'
}

# Suites of tests/unit/worker_pool_test.cpp, download_target_test.cpp, http_fetch_test.cpp, the
# window-state file's tests (window_snapshot_test.cpp, atomic_file_test.cpp) and the spools the
# bridge's uploads share writer threads for (byte_spool_test.cpp, byte_uploads_test.cpp, and the
# answers that come from them in bridge_posts_test.cpp).
tsan_suites=(WorkerPool CreateUniqueFile PendingFile SafeFileName OsErrorText HttpFetch
    WindowSnapshotStore WindowSnapshot WindowSnapshotCodec CornerTest AtomicFile LoopbackListener
    RegularFile ByteSpool ByteUploads BridgePosts)
tsan_tests="^unit\\.($(IFS='|'; echo "${tsan_suites[*]}"))\\."

run_tsan() {
    configure "$tsan_dir" thread
    cmake --build "$tsan_dir" --target halvik-unit-tests
    # The HTTP tests' fixture server is Debian's libcpp-httplib, built without ThreadSanitizer:
    # the ordering its worker threads rely on is invisible here, so reports with a frame in it
    # say nothing about our code.
    local suppressions
    suppressions="$(cd "$tsan_dir" && pwd)/tsan-suppressions.txt"
    printf 'race:libcpp-httplib.so\n' >"$suppressions"
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions" \
        ctest --test-dir "$tsan_dir" --output-on-failure -j "$(nproc)" --no-tests=error \
        -R "$tsan_tests"
}

case "$which" in
    asan) run_asan ;;
    tsan) run_tsan ;;
    all)
        run_asan
        run_tsan
        ;;
    *)
        echo "usage: $0 [asan|tsan]" >&2
        exit 2
        ;;
esac
