#!/usr/bin/env bash
# Installs Halvik on this machine for every user: the packages running it needs, a build of the
# programs, and `cmake --install --strip` into PREFIX (default /usr/local): `halvik` and
# `halvik-pack` in PREFIX/bin, on the PATH, the download module in PREFIX/lib/halvik/, the desktop
# entry, AppStream metadata and icons under PREFIX/share/. Stripped, the program is a tenth of
# the build tree's, and so is every application halvik-pack makes of it.
#
#   install.sh [PREFIX]
#
# Writing into PREFIX takes root: run it as root, or it asks sudo for that one step.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVIK_BUILD_DIR:-$root/build}"
prefix="${1:-/usr/local}"

"$root/scripts/install-deps.sh" run
"$root/scripts/build.sh" halvik halvik_fetch_module halvik-pack

as_root=()
if [[ ! -w "$(dirname "$prefix")" && ! -w "$prefix" && "$(id -u)" -ne 0 ]]; then
    as_root=(sudo)
fi
"${as_root[@]}" cmake --install "$build_dir" --strip --prefix "$prefix"

# Desktops list the new entry and find its icon at once where these caches are kept.
if command -v update-desktop-database > /dev/null; then
    "${as_root[@]}" update-desktop-database -q "$prefix/share/applications" || true
fi
if command -v gtk-update-icon-cache > /dev/null && [[ -f "$prefix/share/icons/hicolor/index.theme" ]]; then
    "${as_root[@]}" gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" || true
fi
echo "install: Halvik is in $prefix (start it from your desktop's applications, or $prefix/bin/halvik)"
