#!/usr/bin/env bash
# Makes the working copy of the sample project that scripts/run.sh opens, in
# the build folder given (./build-run by default), and prints its path. The
# copy is made once and kept between runs: what was written into it is the
# writer's, and the sample in the repository stays as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build-run}"
case "$BUILD_DIR" in
  /*) ;;
  *) BUILD_DIR="$(pwd)/$BUILD_DIR" ;;
esac
SAMPLE="$BUILD_DIR/sample-project/Garden Journal"
if [ ! -d "$SAMPLE" ]; then
  mkdir -p "$(dirname "$SAMPLE")"
  # Copied beside, then put in place: an interrupted copy is never taken
  # for the working copy.
  rm -rf "$SAMPLE.copying"
  cp -a "samples/Garden Journal" "$SAMPLE.copying"
  mv "$SAMPLE.copying" "$SAMPLE"
  echo "Copied the sample project (kept between runs; delete it to start again from the sample): $SAMPLE" >&2
else
  echo "Using the copy of the sample project made at an earlier run: $SAMPLE" >&2
fi
printf '%s\n' "$SAMPLE"
