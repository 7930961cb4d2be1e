#!/usr/bin/env bash
# Installs what is missing, builds, and starts Halvik with its compiled-in configuration.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVIK_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" halvik

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run: no display (DISPLAY and WAYLAND_DISPLAY are empty); Halvik needs a desktop session" >&2
fi
exec "$build_dir/halvik"
