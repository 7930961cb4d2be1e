#!/usr/bin/env bash
# scripts/run.sh on a machine without a desktop session: it says there is no display and where
# to turn instead, exits with a failure status, and installs, builds and starts nothing. The
# package tools, the build tools and the program are stand-ins here that record being called.
#
# Usage: run_no_display_test.sh SOURCE_DIR
set -uo pipefail

source_dir="$1"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/halvik-run-test.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/bin" "$scratch/build"
for tool in apt-get sudo dpkg-query cmake ninja; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/called"\n' "$tool" "$scratch" >"$scratch/bin/$tool"
    chmod +x "$scratch/bin/$tool"
done
printf '#!/bin/sh\necho "halvik started" >> "%s/called"\n' "$scratch" >"$scratch/build/halvik"
chmod +x "$scratch/build/halvik"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Both "not set" and "set but empty" mean no display.
for case in unset empty; do
    environment=(env -u DISPLAY -u WAYLAND_DISPLAY)
    if [[ "$case" == empty ]]; then environment+=(DISPLAY= WAYLAND_DISPLAY=); fi
    rm -f "$scratch/called"
    "${environment[@]}" PATH="$scratch/bin:$PATH" HALVIK_BUILD_DIR="$scratch/build" \
        bash "$source_dir/scripts/run.sh" >"$scratch/out" 2>"$scratch/err" </dev/null
    status=$?
    [[ $status -ne 0 ]] || fail "$case: exit status 0"
    grep -q "no display" "$scratch/err" || fail "$case: stderr does not say there is no display"
    grep -q "scripts/with-desktop.sh" "$scratch/err" ||
        fail "$case: stderr does not point to scripts/with-desktop.sh"
    if [[ -s "$scratch/called" ]]; then
        fail "$case: it went on regardless:"
        cat "$scratch/called" >&2
    fi
    if [[ $failures -gt 0 ]]; then
        echo "---- $case: exit status $status, stderr:" >&2
        cat "$scratch/err" >&2
    fi
done

if [[ $failures -gt 0 ]]; then exit 1; fi
echo "all checks passed"
