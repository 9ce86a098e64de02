#!/usr/bin/env bash
# Website export of generated projects, against hugo building the same
# documents with a minimal layout, side by side in one run.
#
#   bench/export_bench.sh [-n DOCS] [-r RUNS] [-b QUILLORY_BINARY] [-B BASELINE_BINARY]
#                         [-w WORK_DIR] [-k] [-S] [-a CPUS] [-t CPUS] [-c CASES] [-s]
#
#   -n  numbers of documents, comma-separated (default 10,50,250,1000,4000,10000)
#   -r  timed runs of each side, case and CPU set (default 5), after one
#       untimed warm-up each
#   -b  quillory binary (default: build-release/bin/quillory, built as a
#       Release build when missing)
#   -B  a second quillory binary (an earlier build, say) measured in the same
#       run as a third side, "baseline", with its own copy of each project and
#       its own home, so that the two builds' figures are taken side by side
#   -w  work folder (default: a new temporary folder, removed at the end)
#   -k  keep the work folder
#   -S  leave out the system-call count (strace)
#   -a  CPUs of the "all cores" runs, as taskset takes them (default: no
#       pinning, every core of the machine)
#   -t  CPUs of the "two cores" runs (default 0,1)
#   -c  cases, comma-separated (default fresh,first,unchanged,changed):
#       fresh      every build into an empty output folder
#       first      the same, with quillory's caches emptied before each build
#                  (the first export of a project: no code block highlighted
#                  before)
#       unchanged  a build again into the folder of the last build, nothing
#                  changed in between
#       changed    a build again into the folder of the last build after the
#                  site's name changed, which alters every page
#   -s  core sweep: every case on 1, 2, 4, 8 and all cores (taskset; the
#       counts below the machine's), in place of all cores and two; the
#       N-core runs take the first N CPUs of the all-core set (-a), the
#       two-core runs the -t set. Without -n and -c: 1,000 and 4,000
#       documents, cases fresh and unchanged
#
# For each project size and case both programs run on all cores and pinned to
# two cores ("taskset -c 0,1", or -t), with the machine's load averages before
# the runs of each size (others' work slows both sides). Prints for each: the
# median wall time, the median CPU time (user + system, to the microsecond)
# and the peak resident memory (largest maximum resident set size over the
# timed runs; both read by bench/rusage.py) of each side, also per document,
# and the wall-time ratio quillory/hugo. A separate run of each program and
# case under "strace -c -f" counts the system calls per document. Runs
# alternate between the two sides so that a busy machine slows both alike.
# Not part of the test suite.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SIZES="10,50,250,1000,4000,10000"
RUNS=5
STRACE=1
BINARY=""
BASELINE=""
WORK=""
KEEP=0

ALL_CPUS=""
TWO_CPUS="0,1"
CASES="fresh,first,unchanged,changed"
SWEEP=0
SIZES_GIVEN=0
CASES_GIVEN=0

# The comment at the top of this file.
usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }

while getopts "n:r:b:B:w:kSa:t:c:sh" opt; do
  case "$opt" in
    s) SWEEP=1 ;;
    c) CASES="$OPTARG"; CASES_GIVEN=1 ;;
    a) ALL_CPUS="$OPTARG" ;;
    t) TWO_CPUS="$OPTARG" ;;
    n) SIZES="$OPTARG"; SIZES_GIVEN=1 ;;
    S) STRACE=0 ;;
    r) RUNS="$OPTARG" ;;
    b) BINARY="$OPTARG" ;;
    B) BASELINE="$OPTARG" ;;
    w) WORK="$OPTARG" ;;
    k) KEEP=1 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
if [ "$SWEEP" -eq 1 ]; then
  [ "$SIZES_GIVEN" -eq 1 ] || SIZES="1000,4000"
  [ "$CASES_GIVEN" -eq 1 ] || CASES="fresh,unchanged"
fi
IFS=',' read -r -a DOC_COUNTS <<< "$SIZES"
for docs in "${DOC_COUNTS[@]}"; do
  if ! [[ "$docs" =~ ^[0-9]+$ ]] || [ "$docs" -lt 1 ]; then
    echo "export_bench: -n wants positive numbers of documents, got '$SIZES'" >&2; exit 2
  fi
done
IFS=',' read -r -a CASE_LIST <<< "$CASES"
for case in "${CASE_LIST[@]}"; do
  case "$case" in
    fresh|first|unchanged|changed) ;;
    *) echo "export_bench: -c wants fresh, first, unchanged or changed, got '$case'" >&2; exit 2 ;;
  esac
done
if ! [[ "$RUNS" =~ ^[0-9]+$ ]] || [ "$RUNS" -lt 1 ]; then
  echo "export_bench: -r wants a positive number of runs, got '$RUNS'" >&2; exit 2
fi

# Bench-only tools: hugo and strace, from Debian (taskset comes with
# util-linux).
install_tools() {
  local missing=()
  command -v hugo >/dev/null 2>&1 || missing+=(hugo)
  [ "$STRACE" -eq 0 ] || command -v strace >/dev/null 2>&1 || missing+=(strace)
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
SIDES=(quillory hugo)
if [ -n "$BASELINE" ]; then
  if [ ! -x "$BASELINE" ]; then
    echo "export_bench: no baseline binary at $BASELINE" >&2; exit 1
  fi
  BASELINE="$(cd "$(dirname "$BASELINE")" && pwd)/$(basename "$BASELINE")"
  SIDES=(quillory hugo baseline)
fi

if [ -z "$WORK" ]; then
  WORK="$(mktemp -d -t quillory-export-bench.XXXXXX)"
else
  mkdir -p "$WORK"
  WORK="$(cd "$WORK" && pwd)"
fi
cleanup() { [ "$KEEP" -eq 1 ] || rm -rf "$WORK"; }
trap cleanup EXIT

# Both programs get a private home so that no setting of the user is read or written.
mkdir -p "$WORK/home" "$WORK/home-baseline"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache" \
       XDG_DATA_HOME="$WORK/home/.local/share" TMPDIR="$WORK/home"
# The baseline's home: its databases and caches may be of another version.
BASELINE_ENV=(env HOME="$WORK/home-baseline" XDG_CONFIG_HOME="$WORK/home-baseline/.config"
              XDG_CACHE_HOME="$WORK/home-baseline/.cache" XDG_DATA_HOME="$WORK/home-baseline/.local/share"
              TMPDIR="$WORK/home-baseline")

# command_of SIDE OUT: sets CMD to the command line of one build of SIDE into OUT.
command_of() {
  if [ "$1" = quillory ]; then
    CMD=("$BINARY" --publisher-cli export -p "$SIZE_DIR/project" -o "$2" -f site)
  elif [ "$1" = baseline ]; then
    CMD=("${BASELINE_ENV[@]}" "$BASELINE" --publisher-cli export -p "$SIZE_DIR/project-baseline" -o "$2" -f site)
  else
    CMD=(hugo --quiet -s "$SIZE_DIR/hugo" -d "$2")
  fi
}

# rename_site SIDE: gives the site of SIDE another name (one of two, in
# turn), which every page shows.
rename_site() {
  local name
  if [ "$1" = quillory ] || [ "$1" = baseline ]; then
    local project="$SIZE_DIR/project"
    [ "$1" = baseline ] && project="$SIZE_DIR/project-baseline"
    name="Bench site $(( $(date +%s%N) % 1000000 ))"
    python3 - "$project/.qyconfig" "$name" <<'PY'
import json, sqlite3, sys
value = json.dumps({"dataType": "string", "dataScope": "projectMetadata", "dataValue": sys.argv[2]})
with sqlite3.connect(sys.argv[1]) as db:
    db.execute("INSERT INTO project_metadata (data_name, data_json, creation_time, last_modified) "
               "VALUES ('siteName', ?1, '2026-01-01T00:00:00.000', '2026-01-01T00:00:00.000') "
               "ON CONFLICT(data_name) DO UPDATE SET data_json = ?1", (value,))
PY
  else
    name="Bench site $(( $(date +%s%N) % 1000000 ))"
    sed -i "s/^title = .*/title = \"$name\"/" "$SIZE_DIR/hugo/config.toml"
  fi
}

# prepare SIDE CASE OUT: puts OUT into the state the case starts from.
prepare() {
  case "$2" in
    fresh) rm -rf "$3" ;;
    first) rm -rf "$3"; [ "$1" = quillory ] && rm -rf "$XDG_CACHE_HOME/Quillory"
           [ "$1" = baseline ] && rm -rf "$WORK/home-baseline/.cache/Quillory"; true ;;
    unchanged) ;;
    changed) rename_site "$1" ;;
  esac
}

# The CPU sets the cases run on: all cores and two, or (-s) the sweep, whose
# sets are named by their core count ("two" for the two-core set, "all").
# first_cpus N: the first N CPUs of the all-core set, as taskset takes them.
first_cpus() {
  if [ -z "$ALL_CPUS" ]; then
    echo "0-$(($1 - 1))"
    return
  fi
  python3 -c 'import sys
cpus = []
for part in sys.argv[1].split(","):
    first, _, last = part.partition("-")
    cpus += range(int(first), int(last or first) + 1)
print(",".join(map(str, cpus[:int(sys.argv[2])])))' "$ALL_CPUS" "$1"
}
if [ -n "$ALL_CPUS" ]; then
  ALL_COUNT=$(taskset -c "$ALL_CPUS" nproc)
else
  ALL_COUNT=$(nproc)
fi
CPU_SETS=(all two)
if [ "$SWEEP" -eq 1 ]; then
  CPU_SETS=()
  for count in 1 2 4 8; do
    [ "$count" -lt "$ALL_COUNT" ] || continue
    if [ "$count" -eq 2 ]; then CPU_SETS+=(two); else CPU_SETS+=("$count"); fi
  done
  CPU_SETS+=(all)
fi

# run SIDE CASE CPUSET INDEX: one build; appends "wall_seconds cpu_seconds
# max_rss_kb" to $SIZE_DIR/SIDE-CASE-CPUSET.times (index > 0 only). The
# re-export cases build into the folder of the build before.
run() {
  local side="$1" case="$2" cpus="$3" index="$4" out="$SIZE_DIR/$1-out" log="$SIZE_DIR/$1.log" stats="$SIZE_DIR/$1.time"
  local pin=()
  [ "$cpus" = two ] && pin=(taskset -c "$TWO_CPUS")
  [ "$cpus" = all ] && [ -n "$ALL_CPUS" ] && pin=(taskset -c "$ALL_CPUS")
  [[ "$cpus" =~ ^[0-9]+$ ]] && pin=(taskset -c "$(first_cpus "$cpus")")
  prepare "$side" "$case" "$out"
  local status=0
  command_of "$side" "$out"
  # The times are taken around the program alone (see bench/rusage.py).
  "${pin[@]}" python3 "$ROOT/bench/rusage.py" "$stats" "${CMD[@]}" > "$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "export_bench: $side failed with exit status $status; last lines of its output:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  [ "$index" -eq 0 ] && return 0
  awk '
    /Wall time \(seconds\)/ { wall = $NF }
    /User time \(seconds\)/ { user = $NF }
    /System time \(seconds\)/ { sys = $NF }
    /Maximum resident set size/ { rss = $NF }
    END { printf "%.6f %.6f %d\n", wall, user + sys, rss }' "$stats" >> "$SIZE_DIR/$side-$case-$cpus.times"
}

# syscalls SIDE CASE: system calls of one build of the case under strace -c -f.
syscalls() {
  local side="$1" case="$2" out="$SIZE_DIR/$1-out" report="$SIZE_DIR/$1.strace"
  if [ "$case" = fresh ] || [ "$case" = first ]; then
    out="$SIZE_DIR/$1-strace-out"
  fi
  prepare "$side" "$case" "$out"
  command_of "$side" "$out"
  strace -c -f -o "$report" "${CMD[@]}" > /dev/null 2>&1
  awk '$NF == "total" { print ($4 ~ /^[0-9]+$/) ? $4 : $3 }' "$report"
}

# median FILE COLUMN
median() {
  awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
peak() { awk '$3 > m { m = $3 } END { print m }' "$1"; }
pages() { find "$1" -name '*.html' | wc -l; }

echo "Quillory: $BINARY"
echo "hugo: $(hugo version | head -n 1)"
echo "CPUs: all cores = ${ALL_CPUS:-every core of the machine}, two cores = $TWO_CPUS; load: $(uptime | sed 's/.*load/load/')"
echo "Machine: $(nproc) cores; runs: 1 warm-up + $RUNS timed runs of each side and CPU set, alternating"
# What starting any program costs on this machine just now (a busy machine
# makes page faults and loading dear): the CPU time of /bin/true, median of
# the timed runs, on the all-core CPU set.
floor_runs="$WORK/floor.times"
: > "$floor_runs"
for i in $(seq 1 "$RUNS"); do
  floor_pin=()
  [ -n "$ALL_CPUS" ] && floor_pin=(taskset -c "$ALL_CPUS")
  "${floor_pin[@]}" python3 "$ROOT/bench/rusage.py" "$WORK/floor.time" /bin/true
  awk '/User time \(seconds\)/ { u = $NF } /System time \(seconds\)/ { s = $NF } END { printf "0 %.6f 0\n", u + s }' \
    "$WORK/floor.time" >> "$floor_runs"
done
printf 'Starting a program (/bin/true) costs %.1f ms of CPU here now\n' \
  "$(awk '{ print $2 * 1000 }' "$floor_runs" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"

SUMMARY="$WORK/summary.txt"
: > "$WORK/baseline.txt"
: > "$SUMMARY"
for DOCS in "${DOC_COUNTS[@]}"; do
  SIZE_DIR="$WORK/docs-$DOCS"
  mkdir -p "$SIZE_DIR"
  python3 "$ROOT/bench/make_project.py" --docs "$DOCS" --out "$SIZE_DIR" > "$SIZE_DIR/generated.txt"
  [ -n "$BASELINE" ] && cp -a "$SIZE_DIR/project" "$SIZE_DIR/project-baseline"
  echo
  echo "== $DOCS documents: $(cat "$SIZE_DIR/generated.txt"); $(uptime | sed 's/.*load/load/')"
  # The first build makes the project database, where the site's name lives.
  for side in "${SIDES[@]}"; do rm -rf "$SIZE_DIR/$side-out"; run "$side" fresh all 0; done
  for case in "${CASE_LIST[@]}"; do
    for cpus in "${CPU_SETS[@]}"; do
      for side in "${SIDES[@]}"; do rm -f "$SIZE_DIR/$side-$case-$cpus.times"; done
      for i in $(seq 0 "$RUNS"); do
        # Each run starts with another side, so that a busy moment slows all alike.
        n=${#SIDES[@]}
        for k in $(seq 0 $((n - 1))); do
          run "${SIDES[$(( (i + k) % n ))]}" "$case" "$cpus" "$i"
        done
      done
    done
  done
  echo "Pages written: $(for side in "${SIDES[@]}"; do printf '%s %s  ' "$side" "$(pages "$SIZE_DIR/$side-out")"; done)"
  declare -A CALLS=()
  for case in "${CASE_LIST[@]}"; do
    for side in "${SIDES[@]}"; do
      CALLS[$side-$case]="-"
      [ "$STRACE" -eq 1 ] && CALLS[$side-$case]=$(syscalls "$side" "$case")
    done
  done
  printf '%-9s %-9s %-5s %10s %10s %11s %12s %12s %10s %13s\n' "" case cpus "wall s" "cpu s" "cpu ms/doc" "peak MiB" \
    "peak KiB/doc" "syscalls" "syscalls/doc"
  for case in "${CASE_LIST[@]}"; do
    for cpus in "${CPU_SETS[@]}"; do
      for side in "${SIDES[@]}"; do
        f="$SIZE_DIR/$side-$case-$cpus.times"
        calls="-"; per="-"
        if [ "$cpus" = all ] && [ "$STRACE" -eq 1 ]; then
          calls=${CALLS[$side-$case]}
          per=$(awk -v c="$calls" -v d="$DOCS" 'BEGIN { printf "%.1f", c / d }')
        fi
        printf '%-9s %-9s %-5s %10.3f %10.3f %11.3f %12.1f %12.1f %10s %13s\n' "$side" "$case" "$cpus" \
          "$(median "$f" 1)" "$(median "$f" 2)" \
          "$(awk -v c="$(median "$f" 2)" -v d="$DOCS" 'BEGIN { print c * 1000 / d }')" \
          "$(awk -v k="$(peak "$f")" 'BEGIN { print k / 1024 }')" \
          "$(awk -v k="$(peak "$f")" -v d="$DOCS" 'BEGIN { print k / d }')" "$calls" "$per"
      done
    done
  done
  for case in "${CASE_LIST[@]}"; do
    for cpus in "${CPU_SETS[@]}"; do
      q=$(median "$SIZE_DIR/quillory-$case-$cpus.times" 1); h=$(median "$SIZE_DIR/hugo-$case-$cpus.times" 1)
      printf 'Wall time ratio quillory/hugo, %s, %s cores: %.2f\n' "$case" "$cpus" \
        "$(awk -v q="$q" -v h="$h" 'BEGIN { print q / h }')"
      if [ -n "$BASELINE" ]; then
        b=$(median "$SIZE_DIR/baseline-$case-$cpus.times" 1)
        printf '  baseline/hugo %.2f; quillory/baseline %.2f\n' \
          "$(awk -v b="$b" -v h="$h" 'BEGIN { print b / h }')" "$(awk -v q="$q" -v b="$b" 'BEGIN { print q / b }')"
        printf '%d %s %s %.3f %.3f\n' "$DOCS" "$case" "$cpus" \
          "$(awk -v q="$q" -v h="$h" 'BEGIN { print q / h }')" "$(awk -v b="$b" -v h="$h" 'BEGIN { print b / h }')" \
          >> "$WORK/baseline.txt"
      fi
    done
    q_all=$(median "$SIZE_DIR/quillory-$case-all.times" 1); q_two=$(median "$SIZE_DIR/quillory-$case-two.times" 1)
    printf 'quillory, %s: all cores %.2fx as fast as two cores\n' "$case" \
      "$(awk -v a="$q_all" -v t="$q_two" 'BEGIN { print t / a }')"
    if [ "$SWEEP" -eq 1 ]; then
      # Each side's wall time on each core count, against its own on two.
      for side in "${SIDES[@]}"; do
        t=$(median "$SIZE_DIR/$side-$case-two.times" 1)
        line=""
        for cpus in "${CPU_SETS[@]}"; do
          w=$(median "$SIZE_DIR/$side-$case-$cpus.times" 1)
          line="$line$(awk -v c="$cpus" -v w="$w" -v t="$t" 'BEGIN { printf "  %s: %.0f ms (%.2f)", c, w * 1000, w / t }')"
        done
        printf 'Sweep, %s, %s (wall time, and its share of the two-core time):%s\n' "$case" "$side" "$line"
      done
    fi
  done
  # docs case cpus ratio cpu_ms_per_doc peak_mib syscalls_per_doc cpu_ms peak_kib_per_doc speedup_all_over_two
  for case in "${CASE_LIST[@]}"; do
    q_all=$(median "$SIZE_DIR/quillory-$case-all.times" 1); q_two=$(median "$SIZE_DIR/quillory-$case-two.times" 1)
    for cpus in "${CPU_SETS[@]}"; do
      q=$(median "$SIZE_DIR/quillory-$case-$cpus.times" 1); h=$(median "$SIZE_DIR/hugo-$case-$cpus.times" 1)
      c=$(median "$SIZE_DIR/quillory-$case-$cpus.times" 2)
      awk -v d="$DOCS" -v k="$case" -v cp="$cpus" -v q="$q" -v h="$h" -v c="$c" \
          -v m="$(peak "$SIZE_DIR/quillory-$case-$cpus.times")" -v s="${CALLS[quillory-$case]}" \
          -v a="$q_all" -v t="$q_two" \
          'BEGIN { printf "%d %s %s %.3f %.4f %.1f %s %.1f %.1f %.2f\n", d, k, cp, q / h, c * 1000 / d, m / 1024,
                   (s == "-") ? "-" : sprintf("%.1f", s / d), c * 1000, m / d, t / a }' >> "$SUMMARY"
    done
  done
done

echo
echo "Summary (quillory): documents, case, cores, wall ratio to hugo, CPU ms per document, peak MiB, syscalls per"
echo "document, CPU ms of the whole export, peak KiB per document, wall time on two cores over all cores"
cat "$SUMMARY"
if [ -n "$BASELINE" ]; then
  echo
  echo "Side by side with the baseline ($BASELINE): documents, case, cores, wall ratio to hugo of"
  echo "quillory, of the baseline"
  cat "$WORK/baseline.txt"
fi
echo
if [ "$SWEEP" -eq 1 ]; then
  echo "Goals of the sweep: ratio at most 0.30 on every core count at every size from 50 documents up; on a"
  echo "machine of 8 cores or more, all cores at most 0.6 of the two-core time at 1,000 documents and at most"
  echo "0.5 at 4,000 and more (machine: $ALL_COUNT cores)."
  awk -v cores="$ALL_COUNT" '
    $1 >= 50 && $4 > 0.30 { bad = bad sprintf("  ratio %.2f, %s, on %s cores at %d documents\n", $4, $2, $3, $1) }
    cores >= 8 && $1 >= 1000 && $3 == "all" && 1 / $10 > ($1 >= 4000 ? 0.5 : 0.6) {
      bad = bad sprintf("  %s at %d documents: all cores take %.2f of the two-core time\n", $2, $1, 1 / $10) }
    END { if (bad == "") print "All goals of the sweep met."; else printf "Not met:\n%s", bad }' "$SUMMARY"
  [ "$KEEP" -eq 1 ] && echo "Work folder kept: $WORK"
  exit 0
fi
echo "Goals: ratio at most 0.35 in every case on all cores and on two cores at every size from 50 documents up"
echo "(0.30 aimed at); a re-export on all cores"
echo "at least 1.5x as fast as on two at 4,000 documents and more (an unchanged one 2x); a 10-document fresh"
echo "export under 25 ms of CPU; CPU per document of a fresh export within 1.2x from 250 to 10,000 documents"
echo "(on all cores); at most 20 system calls per document in every case."
awk '
  $1 >= 50 && $4 > 0.35 { bad = bad sprintf("  ratio %.2f, %s, on %s cores at %d documents\n", $4, $2, $3, $1) }
  $1 >= 4000 && $2 != "fresh" && $2 != "first" && $3 == "all" && $10 < ($2 == "unchanged" ? 2 : 1.5) {
    bad = bad sprintf("  %s at %d documents: all cores only %.2fx as fast as two\n", $2, $1, $10) }
  $1 <= 10 && $2 == "fresh" && $3 == "all" && $8 > 25 { bad = bad sprintf("  %.1f ms CPU for %d documents\n", $8, $1) }
  $1 >= 250 && $1 <= 10000 && $2 == "fresh" && $3 == "all" { if (!min || $5 < min) min = $5; if ($5 > max) max = $5 }
  $3 == "all" && $7 != "-" && $7 > 20 { bad = bad sprintf("  %s system calls per document, %s, at %d documents\n", $7, $2, $1) }
  END { if (min > 0 && max / min > 1.2) bad = bad sprintf("  CPU per document varies %.2fx from 250 to 10,000 documents\n", max / min)
        if (bad == "") print "All goals met."; else printf "Not met:\n%s", bad }' "$SUMMARY"
[ "$KEEP" -eq 1 ] && echo "Work folder kept: $WORK"
exit 0
