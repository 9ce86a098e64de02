#!/usr/bin/env bash
# Fetches the editor font IBM Plex Mono (SIL Open Font License) from the npm
# registry into .deps/ibm-plex-mono, pinned by version and checked against the
# registry's SHA-512 integrity value. The build converts its WOFF files to
# OpenType and compiles them in. Without npm or network it says so and the
# build goes on without the font (the editor then uses the system's monospace
# font); it never fails the caller.
#
#   bash scripts/install-fonts.sh
set -uo pipefail
cd "$(dirname "$0")/.."

VERSION="2.5.0"
INTEGRITY="sha512-STBJIPxPomOYPmBMO7z5TKPJUotAF9u3gAUumTqVgwgrAO+K4FRNh0MlhsoJjKhJKsMbBJR10/bk4inkj/wc1w=="
TARGET=".deps/ibm-plex-mono"
STYLES=(Regular Italic Bold BoldItalic)

complete=1
for style in "${STYLES[@]}"; do
  [ -f "$TARGET/IBMPlexMono-$style.woff" ] || complete=0
done
if [ "$complete" = 1 ] && [ "$(cat "$TARGET/VERSION" 2>/dev/null)" = "$VERSION" ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "install-fonts: npm not found; building without the IBM Plex Mono editor font" >&2
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && npm pack "@ibm/plex-mono@$VERSION" --silent >/dev/null 2>&1); then
  echo "install-fonts: could not fetch @ibm/plex-mono $VERSION; building without the editor font" >&2
  exit 0
fi
tarball="$work/ibm-plex-mono-$VERSION.tgz"
actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
if [ "$actual" != "$INTEGRITY" ]; then
  echo "install-fonts: @ibm/plex-mono $VERSION does not match its pinned checksum; not used" >&2
  exit 0
fi
members=()
for style in "${STYLES[@]}"; do
  members+=("package/fonts/complete/woff/IBMPlexMono-$style.woff")
done
members+=("package/LICENSE.txt")
tar -xzf "$tarball" -C "$work" "${members[@]}" || { echo "install-fonts: unexpected package layout" >&2; exit 0; }
mkdir -p "$TARGET"
cp "$work"/package/fonts/complete/woff/IBMPlexMono-*.woff "$work/package/LICENSE.txt" "$TARGET/"
echo "$VERSION" > "$TARGET/VERSION"
echo "install-fonts: IBM Plex Mono $VERSION in $TARGET"
