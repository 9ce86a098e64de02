#!/usr/bin/env bash
# Builds the tests of the background worker, the signal hub, the Markdown
# parses on several threads at once and the site
# export (pages rendered on several threads) with the thread sanitizer into ./build-tsan (or $QUILLORY_BUILD_DIR), only those targets, and
# runs them (each test a program of its own, so only those are built). Any data race reported ends the test with a failure.
# tests/tsan.supp lists the reports that come from the Qt libraries, which are
# not built with the sanitizer. Other tests: give their names as arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
TESTS=("$@")
[ ${#TESTS[@]} -gt 0 ] || TESTS=(app_backgroundtask app_projectfileswork app_orderandmarkswork app_movecopywork
                               app_gitwork app_pdfexportwork app_thumbnailswork app_signalbus app_previewwork
                               publisher_siteexportthreads publisher_sitegenerator
                               core_osusername core_markdownconcurrency utils_parallelfor)
BUILD_DIR="${QUILLORY_BUILD_DIR:-build-tsan}"
bash scripts/install-deps.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLORY_TSAN=ON -DQUILLORY_MERGED_TESTS=OFF ${QUILLORY_CMAKE_ARGS:-}
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${TESTS[@]}"
PATTERN="^($(IFS='|'; echo "${TESTS[*]}"))\$"
cd "$BUILD_DIR"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp ${TSAN_OPTIONS:-}" \
  QT_QPA_PLATFORM=offscreen ctest -R "$PATTERN" --output-on-failure -j"$(nproc)"
