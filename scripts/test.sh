#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUILLORY_BUILD_DIR:-build}"
bash scripts/build.sh
bash scripts/install-flextree.sh "$BUILD_DIR"
cd "$BUILD_DIR"
if ! QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"; then
  # The failing tests' own verdicts, gathered after their long logs.
  echo "== Why the failing tests failed =="
  grep -E "^(FAIL!|QFATAL|   Loc:)|ERROR: (Address|Undefined|Thread)Sanitizer|runtime error:|SUMMARY: | *#[0-9]+ 0x.* in .*(/app/|/core/|/utils/|/publisher/|/appearance/|/tidytree/|/tests/)" \
    Testing/Temporary/LastTest.log | head -n 80 || true
  exit 1
fi
