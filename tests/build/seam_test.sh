#!/bin/bash
# The shared shell compiles without the toolkit's, the engine's or GLib's headers on its path: a
# file of it that includes one fails to build, while the shell's own headers still compile.
# Checked with the very command the build compiles src/shell/app.cpp with.
set -euo pipefail
build_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

command_for() {
    python3 - "$build_dir/compile_commands.json" "$1" <<'PY'
import json, shlex, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith(sys.argv[2]):
        print(entry["directory"])
        print(entry["command"])
        break
PY
}

# Compiles `probe` with the flags of the shared-shell file `source`; prints the compiler's answer.
compiles_as() {
    local source="$1" probe="$2"
    local found directory command
    found="$(command_for "$source")"
    [[ -n "$found" ]] || { echo "no compile command for $source" >&2; exit 1; }
    directory="$(sed -n 1p <<<"$found")"
    command="$(sed -n 2p <<<"$found")"
    # The object goes to the scratch folder; the source is the probe.
    command="$(sed -E "s# -o [^ ]+# -o $work/probe.o#; s# -c [^ ]+# -c $probe#" <<<"$command")"
    (cd "$directory" && eval "$command") >"$work/answer" 2>&1
}

failures=0
for source in src/shell/app.cpp src/services/oauth/oauth_service.cpp src/main/run_app.cpp; do
    printf '#include "shell/app.h"\n' >"$work/own.cpp"
    if ! compiles_as "$source" "$work/own.cpp"; then
        echo "FAIL: the shell's own header does not compile with the flags of $source:"
        cat "$work/answer"
        failures=$((failures + 1))
    fi
    for header in gtk/gtk.h webkit2/webkit2.h glib.h gio/gio.h keybinder.h gdk-pixbuf/gdk-pixbuf.h; do
        printf '#include <%s>\n' "$header" >"$work/foreign.cpp"
        if compiles_as "$source" "$work/foreign.cpp"; then
            echo "FAIL: <$header> compiles with the flags of $source"
            failures=$((failures + 1))
        fi
    done
done
[[ $failures -eq 0 ]] && echo "the shared shell builds without toolkit, engine or GLib headers"
exit $((failures > 0))
