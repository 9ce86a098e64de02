#!/usr/bin/env bash
# Live-reload latency of the "run" task for a 1-document and a 1,000-document
# project (made by make_project.py): 50 edits of one document each, time from
# the write to the update message and to the new page being served.
#
#   bench/livereload_bench.sh [-e EDITS] [-b BUILD_DIR]
#
#   -e  edits per project (default 50)
#   -b  build folder (default build-release, built as a Release build when
#       the two programs are missing)
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
EDITS=50
BUILD="$ROOT/build-release"
while getopts "e:b:h" opt; do
  case "$opt" in
    e) EDITS="$OPTARG" ;;
    b) BUILD="$OPTARG" ;;
    h) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) exit 2 ;;
  esac
done
if [ ! -x "$BUILD/bin/quillory" ] || [ ! -x "$BUILD/bin/livereload_bench" ]; then
  bash "$ROOT/scripts/install-deps.sh"
  [ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$BUILD" --target quillory livereload_bench
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
  XDG_CACHE_HOME="$WORK/home/.cache"
mkdir -p "$HOME"
for docs in 1 1000; do
  python3 "$ROOT/bench/make_project.py" --docs "$docs" --out "$WORK/p$docs" > /dev/null
  project="$WORK/p$docs/project"
  [ -d "$project" ] || project="$WORK/p$docs"
  doc="$(cd "$project" && find . -name '*.md' -not -path './__*' | sort | head -1 | sed 's|^\./||')"
  echo "== $docs document(s), editing $doc"
  "$BUILD/bin/livereload_bench" "$BUILD/bin/quillory" "$project" "$doc" "$EDITS"
done
