#!/usr/bin/env bash
# Installs what is missing, builds Quillory and runs it. Without arguments it
# exports the sample project as a website with the command-line publisher and
# says where the site is; with arguments they go to the program unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUILLORY_BUILD_DIR:-build}"
bash scripts/build.sh
BIN="$BUILD_DIR/bin/quillory"

if [ $# -gt 0 ]; then
  exec "$BIN" "$@"
fi

# Work on a copy: the publisher keeps its page templates in the project's own
# database, and the sample in the repository stays as it is.
SAMPLE="$(pwd)/$BUILD_DIR/sample-project/Garden Journal"
OUTPUT="$(pwd)/$BUILD_DIR/sample-site"
rm -rf "$(dirname "$SAMPLE")"
mkdir -p "$(dirname "$SAMPLE")"
cp -a "samples/Garden Journal" "$SAMPLE"
"$BIN" --publisher-cli clean export -p "$SAMPLE" -o "$OUTPUT" -f site
echo
echo "The sample website is in: $OUTPUT"
echo "Open $OUTPUT/index.html in a browser."
