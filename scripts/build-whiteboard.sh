#!/usr/bin/env bash
# Builds the whiteboard page of the end-to-end tests: the published Excalidraw editor, pinned by
# tests/e2e/whiteboard/package-lock.json, installed from the npm registry with `npm ci` and
# bundled with esbuild into BUILD_DIR/whiteboard (BUILD_DIR is build/ unless HALVIK_BUILD_DIR
# names another). The packages are installed in the build tree, never beside the sources. Each
# step is skipped while what it is made from is unchanged: the install while the lock file is,
# the bundle while the lock file and the page's sources are.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${HALVIK_BUILD_DIR:-$root/build}"
project="$root/tests/e2e/whiteboard"
work="$build_dir/whiteboard-npm"
out="$build_dir/whiteboard"

digest() { sha256sum "$@" | sha256sum | cut -d' ' -f1; }

mkdir -p "$work"
install_hash="$(cd "$project" && digest package.json package-lock.json)"
if [[ "$(cat "$work/.installed" 2>/dev/null)" != "$install_hash" ]]; then
    echo "build-whiteboard: installing the page's packages (npm ci)" >&2
    rm -f "$work/.installed"
    cp "$project/package.json" "$project/package-lock.json" "$work/"
    (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$install_hash" > "$work/.installed"
fi

mapfile -t sources < <(cd "$project" && find src -type f | sort)
bundle_hash="$(cd "$project" && digest package.json package-lock.json "${sources[@]}" \
    "$root/scripts/build-whiteboard.sh")"
if [[ "$(cat "$out/.stamp" 2>/dev/null)" == "$bundle_hash" ]]; then
    exit 0
fi

echo "build-whiteboard: bundling the page with esbuild" >&2
rm -rf "$out" "$work/src"
cp -r "$project/src" "$work/src"
# The fonts are fetched by their paths relative to the page (the style sheet's and the
# editor's own requests alike), so they are copied as the package ships them.
(cd "$work" && node_modules/.bin/esbuild src/index.jsx --bundle --format=esm --splitting \
    --minify --jsx=automatic --conditions=production \
    --define:process.env.NODE_ENV='"production"' --external:'*.woff2' \
    --log-level=warning --outdir="$out")
cp "$work/src/index.html" "$out/"
cp -r "$work/node_modules/@excalidraw/excalidraw/dist/prod/fonts" "$out/fonts"
echo "$bundle_hash" > "$out/.stamp"
