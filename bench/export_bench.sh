#!/usr/bin/env bash
# Website export of a generated project, against hugo building the same
# documents with a minimal layout, side by side in one run.
#
#   bench/export_bench.sh [-n DOCS] [-r RUNS] [-b QUILLORY_BINARY] [-w WORK_DIR] [-k]
#
#   -n  number of documents (default 1000)
#   -r  timed runs of each side (default 5), after one untimed warm-up each
#   -b  quillory binary (default: build-release/bin/quillory, built as a
#       Release build when missing)
#   -w  work folder (default: a new temporary folder, removed at the end)
#   -k  keep the work folder
#
# Prints the median wall time of each side, their ratio, the median CPU time
# and the peak resident memory (largest "Maximum resident set size" reported by
# /usr/bin/time -v over the timed runs). Runs alternate between the two sides
# so that a busy machine slows both alike. Not part of the test suite.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DOCS=1000
RUNS=5
BINARY=""
WORK=""
KEEP=0

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; }

while getopts "n:r:b:w:kh" opt; do
  case "$opt" in
    n) DOCS="$OPTARG" ;;
    r) RUNS="$OPTARG" ;;
    b) BINARY="$OPTARG" ;;
    w) WORK="$OPTARG" ;;
    k) KEEP=1 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
if ! [[ "$DOCS" =~ ^[0-9]+$ ]] || [ "$DOCS" -lt 1 ]; then
  echo "export_bench: -n wants a positive number of documents, got '$DOCS'" >&2; exit 2
fi
if ! [[ "$RUNS" =~ ^[0-9]+$ ]] || [ "$RUNS" -lt 1 ]; then
  echo "export_bench: -r wants a positive number of runs, got '$RUNS'" >&2; exit 2
fi

# Bench-only tools: hugo and GNU time, from Debian.
install_tools() {
  local missing=()
  command -v hugo >/dev/null 2>&1 || missing+=(hugo)
  [ -x /usr/bin/time ] || missing+=(time)
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
install_tools

if [ -z "$BINARY" ]; then
  BINARY="$ROOT/build-release/bin/quillory"
  if [ ! -x "$BINARY" ]; then
    echo "Building a Release build into build-release..."
    (cd "$ROOT" && QUILLORY_BUILD_DIR=build-release QUILLORY_BUILD_TYPE=Release bash scripts/build.sh)
  fi
fi
if [ ! -x "$BINARY" ]; then
  echo "export_bench: no quillory binary at $BINARY" >&2; exit 1
fi
BINARY="$(cd "$(dirname "$BINARY")" && pwd)/$(basename "$BINARY")"

if [ -z "$WORK" ]; then
  WORK="$(mktemp -d -t quillory-export-bench.XXXXXX)"
else
  mkdir -p "$WORK"
  WORK="$(cd "$WORK" && pwd)"
fi
cleanup() { [ "$KEEP" -eq 1 ] || rm -rf "$WORK"; }
trap cleanup EXIT

python3 "$ROOT/bench/make_project.py" --docs "$DOCS" --out "$WORK" > "$WORK/generated.txt"
# Both programs get a private home so that no setting of the user is read or written.
mkdir -p "$WORK/home"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache" \
       XDG_DATA_HOME="$WORK/home/.local/share" TMPDIR="$WORK/home"

# run SIDE INDEX: one build into a fresh output folder; appends
# "wall_seconds cpu_seconds max_rss_kb" to $WORK/SIDE.times (index > 0 only).
run() {
  local side="$1" index="$2" out="$WORK/$1-out" log="$WORK/$1.log" stats="$WORK/$1.time"
  rm -rf "$out"
  local start end status=0
  start=$(date +%s%N)
  if [ "$side" = quillory ]; then
    /usr/bin/time -v -o "$stats" "$BINARY" --publisher-cli export -p "$WORK/project" -o "$out" -f site \
      > "$log" 2>&1 || status=$?
  else
    /usr/bin/time -v -o "$stats" hugo --quiet -s "$WORK/hugo" -d "$out" > "$log" 2>&1 || status=$?
  fi
  end=$(date +%s%N)
  if [ "$status" -ne 0 ]; then
    echo "export_bench: $side failed with exit status $status; last lines of its output:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  [ "$index" -eq 0 ] && return 0
  awk -v wall="$(( (end - start) / 1000 ))" '
    /User time \(seconds\)/ { user = $NF }
    /System time \(seconds\)/ { sys = $NF }
    /Maximum resident set size/ { rss = $NF }
    END { printf "%.6f %.2f %d\n", wall / 1e6, user + sys, rss }' "$stats" >> "$WORK/$side.times"
}

rm -f "$WORK/quillory.times" "$WORK/hugo.times"
echo "Project: $(cat "$WORK/generated.txt")"
echo "Quillory: $BINARY"
echo "hugo: $(hugo version | head -n 1)"
echo "Runs: 1 warm-up + $RUNS timed runs of each side, alternating"
for i in $(seq 0 "$RUNS"); do
  if [ $((i % 2)) -eq 0 ]; then run quillory "$i"; run hugo "$i"; else run hugo "$i"; run quillory "$i"; fi
done

pages() { find "$1" -name '*.html' | wc -l; }
echo "Pages written: quillory $(pages "$WORK/quillory-out"), hugo $(pages "$WORK/hugo-out")"

# median FILE COLUMN
median() {
  awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
peak() { awk '$3 > m { m = $3 } END { print m }' "$1"; }

q_wall=$(median "$WORK/quillory.times" 1); h_wall=$(median "$WORK/hugo.times" 1)
q_cpu=$(median "$WORK/quillory.times" 2); h_cpu=$(median "$WORK/hugo.times" 2)
q_rss=$(peak "$WORK/quillory.times"); h_rss=$(peak "$WORK/hugo.times")

echo
printf '%-10s %14s %14s %16s\n' "" "median wall s" "median cpu s" "peak memory MiB"
printf '%-10s %14.3f %14.2f %16.1f\n' quillory "$q_wall" "$q_cpu" "$(awk -v k="$q_rss" 'BEGIN { print k / 1024 }')"
printf '%-10s %14.3f %14.2f %16.1f\n' hugo "$h_wall" "$h_cpu" "$(awk -v k="$h_rss" 'BEGIN { print k / 1024 }')"
echo
awk -v q="$q_wall" -v h="$h_wall" 'BEGIN {
  printf "Wall time ratio quillory/hugo: %.2f (target: 1.00 or less; %s)\n", q / h,
         q <= h ? "met" : "not met" }'
[ "$KEEP" -eq 1 ] && echo "Work folder kept: $WORK"
exit 0
