#!/usr/bin/env bash
# Configures and builds Quillory into ./build (or $QUILLORY_BUILD_DIR): every
# target, or only the targets given as arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUILLORY_BUILD_DIR:-build}"
bash scripts/install-deps.sh
bash scripts/install-fonts.sh
# Compiler cache entries stay valid across clones in other folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
# Cache hits across build folders, and for files built on a precompiled header.
export CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${QUILLORY_BUILD_TYPE:-Debug}" \
        ${QUILLORY_CMAKE_ARGS:-}
fi
if [ $# -gt 0 ]; then
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "$@"
else
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
fi
