#!/usr/bin/env bash
# Feedback with a large log, side by side: the dialog as it ships (report
# built off the GUI thread, flat scrambler) against the report built on the
# GUI thread, and the two scrambling passes with flat arrays against one
# object per cell. Each run is its own process; runs alternate.
#
#   bash bench/feedback_bench.sh [-b BUILD_DIR] [-m MEGABYTES] [-r RUNS]
set -euo pipefail
BUILD_DIR=build
MEGABYTES=10
RUNS=3
while getopts "b:m:r:" option; do
  case "$option" in
    b) BUILD_DIR="$OPTARG" ;;
    m) MEGABYTES="$OPTARG" ;;
    r) RUNS="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
BENCH="$BUILD_DIR/bin/feedback_bench"
for kind in text random; do
  for run in $(seq "$RUNS"); do
    for mode in dialog gui flat percell; do
      echo "run=$run $("$BENCH" "$mode" "$kind" "$MEGABYTES" 2>/dev/null | grep '^mode=')"
    done
  done
done
