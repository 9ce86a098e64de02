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
  # A failed check's lines (its message, the values compared, where it
  # is) follow its "FAIL!" line, indented; skips and expected failures have
  # indented lines too, and are left out.
  awk '
    /^FAIL!|^QFATAL/ { print; inFailure = 1; next }
    /^ *#[0-9]+ 0x/ {
      if ($0 ~ /in .*(\/app\/|\/core\/|\/utils\/|\/publisher\/|\/appearance\/|\/tidytree\/|\/tests\/)/) print
      next
    }
    /^   / { if (inFailure) print; next }
    { inFailure = 0 }
    /ERROR: (Address|Undefined|Thread)Sanitizer|runtime error:|SUMMARY: / { print }
  ' Testing/Temporary/LastTest.log | head -n 80 || true
  exit 1
fi
