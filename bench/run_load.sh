#!/usr/bin/env bash
# The "run" task under load: wrk with 50 connections for 10 s on a served page
# while documents of the project change on disk. Prints wrk's summary, the
# number of failed requests (socket errors and non-2xx answers) and the
# server's resident memory before and after; exits non-zero on a failed
# request or when the server is gone.
#
#   bench/run_load.sh [-d SECONDS] [-n DOCS] [-b BUILD_DIR]
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DURATION=10
DOCS=200
BUILD="$ROOT/build-release"
while getopts "d:n:b:h" opt; do
  case "$opt" in
    d) DURATION="$OPTARG" ;;
    n) DOCS="$OPTARG" ;;
    b) BUILD="$OPTARG" ;;
    h) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) exit 2 ;;
  esac
done
command -v wrk >/dev/null 2>&1 || { s=""; [ "$(id -u)" -ne 0 ] && s=sudo; $s apt-get install -y --no-install-recommends wrk; }
if [ ! -x "$BUILD/bin/quillory" ]; then
  bash "$ROOT/scripts/install-deps.sh"
  [ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$BUILD" --target quillory
fi
WORK="$(mktemp -d)"
PID=""
cleanup() { [ -n "$PID" ] && kill "$PID" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT
export HOME="$WORK/home"
mkdir -p "$HOME"
python3 "$ROOT/bench/make_project.py" --docs "$DOCS" --out "$WORK/p" > /dev/null
PROJECT="$WORK/p/project"
export QUILLORY_RUN_TOKEN="load-$$"
"$BUILD/bin/quillory" --publisher-cli clean run -p "$PROJECT" -o "$WORK/out" > "$WORK/run.log" 2>&1 &
PID=$!
BASE=""
for _ in $(seq 1 1200); do
  BASE="$(sed -n 's/.*"done":true,"message":"\(http:[^"]*\)".*/\1/p' "$WORK/run.log" | tail -n 1)"
  [ -n "$BASE" ] && break
  kill -0 "$PID" 2>/dev/null || { tail -20 "$WORK/run.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$BASE" ] || { echo "run_load: the server did not start" >&2; exit 1; }
mapfile -t DOCUMENTS < <(cd "$PROJECT" && find . -name '*.md' -not -path './__*' | sort | head -20 | sed 's|^\./||')
PAGE="$(echo "${DOCUMENTS[0]}" | tr 'A-Z' 'a-z' | sed 's/\.md$/.html/')"
curl -sf -o /dev/null "$BASE/$PAGE" || { echo "run_load: $BASE/$PAGE does not answer" >&2; exit 1; }
rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$PID/status"; }
echo "resident before: $(rss)"
# Edit documents while wrk runs.
(
  end=$((SECONDS + DURATION))
  i=0
  while [ $SECONDS -lt $end ]; do
    doc="$PROJECT/${DOCUMENTS[$((i % ${#DOCUMENTS[@]}))]}"
    printf '\n\nload edit %d\n' "$i" >> "$doc"
    i=$((i + 1))
    sleep 0.2
  done
  echo "edits made: $i"
) &
EDITOR=$!
wrk -t2 -c50 -d"${DURATION}s" "$BASE/$PAGE" | tee "$WORK/wrk.out"
wait "$EDITOR"
sleep 1
echo "resident after:  $(rss)"
errors="$(awk '/Socket errors|Non-2xx/ {n += 1} END {print n + 0}' "$WORK/wrk.out")"
kill -0 "$PID" 2>/dev/null || { echo "run_load: the server is gone" >&2; exit 1; }
curl -s -H "X-Quillory-Token: $QUILLORY_RUN_TOKEN" "$BASE/__api__/quit" > /dev/null
wait "$PID"; status=$?
PID=""
echo "server exit status: $status"
if [ "$errors" -ne 0 ]; then echo "run_load: failed requests (see above)" >&2; exit 1; fi
echo "no failed request"
