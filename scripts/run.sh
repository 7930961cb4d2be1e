#!/usr/bin/env bash
# Installs what building and running need, builds Halvik and starts it with its compiled-in
# configuration. It needs a desktop session: without one it says so and stops before doing
# anything else, rather than spend minutes on packages and a build for a program that cannot
# open its window.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVIK_BUILD_DIR:-$root/build}"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    cat >&2 <<'EOF'
run: no display (DISPLAY and WAYLAND_DISPLAY are empty): Halvik is a desktop program and needs
a desktop session to show its window. Start it from a terminal inside your desktop session.
On a machine without one, scripts/with-desktop.sh runs it on a virtual display instead
(see "Run it" in README.md); scripts/build.sh only builds it.
EOF
    exit 1
fi

"$root/scripts/install-deps.sh" run
"$root/scripts/build.sh" halvik
exec "$build_dir/halvik"
