#!/usr/bin/env bash
# Installs what is missing, builds, and runs Quillory on the sample project.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUILLORY_BUILD_DIR:-build}"
bash scripts/build.sh
exec "$BUILD_DIR/bin/quillory" "$@"
