#!/usr/bin/env bash
# Installs the pinned d3-flextree (tools/flextree-check) into <build>/flextree-check,
# the independent layout that the tidy-tree cross-check test and benchmark
# compare against. Without npm, or when the install fails (no network), it says
# so and leaves the cross-check to be skipped; it never fails the caller.
#
#   bash scripts/install-flextree.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${QUILLORY_BUILD_DIR:-build}}"
TARGET="$BUILD_DIR/flextree-check"

if ! command -v npm >/dev/null 2>&1; then
  echo "install-flextree: npm not found; the layout cross-check will be skipped" >&2
  exit 0
fi
if cmp -s tools/flextree-check/package-lock.json "$TARGET/package-lock.json" \
    && [ -d "$TARGET/node_modules/d3-flextree" ]; then
  exit 0
fi
mkdir -p "$TARGET"
cp tools/flextree-check/package.json tools/flextree-check/package-lock.json "$TARGET/"
# No package scripts run: the packages are plain JavaScript.
if ! (cd "$TARGET" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error); then
  echo "install-flextree: npm could not install d3-flextree; the layout cross-check will be skipped" >&2
  rm -rf "$TARGET/node_modules"
fi
exit 0
