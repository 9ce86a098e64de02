#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUILLORY_BUILD_DIR:-build}"
bash scripts/build.sh
bash scripts/install-flextree.sh "$BUILD_DIR"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
