#!/usr/bin/env bash
# Builds the tests with the thread sanitizer into ./build-tsan (or
# $QUILLORY_BUILD_DIR) and runs the tests whose names match the pattern given
# (by default those of the background worker and the signal hub). Any data
# race reported ends the test with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
PATTERN="${1:-^app_(backgroundtask|projectfileswork|orderandmarkswork|signalbus)$}"
export QUILLORY_BUILD_DIR="${QUILLORY_BUILD_DIR:-build-tsan}"
export QUILLORY_CMAKE_ARGS="-DQUILLORY_TSAN=ON ${QUILLORY_CMAKE_ARGS:-}"
bash scripts/build.sh
cd "$QUILLORY_BUILD_DIR"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  QT_QPA_PLATFORM=offscreen ctest -R "$PATTERN" --output-on-failure -j"$(nproc)"
