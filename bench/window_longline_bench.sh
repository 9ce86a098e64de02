#!/usr/bin/env bash
# A Markdown document of one very long line (a picture pasted as a data:
# address, minified JSON, or one run of letters without any place to break)
# in the real program under Xvfb, against ghostwriter (another Qt Markdown
# editor, used only as a yardstick) on the same file, alternately.
#
#   bash bench/window_longline_bench.sh [-b BUILD_DIR] [-r RUNS] [-d KINDS] [-s BYTES] [-w SECONDS] [-o]
#
# -d picks the documents (comma-separated; default picture,json,letters),
# -s their size (default 1,100,000 bytes), -w how long a program may take to
# show its window (default 60 s); -o runs our side alone.
#
# Ours: the program with a project holding the document open, started on a
# fresh Xvfb with a private HOME; the document is opened from the projects
# tree (its name typed, then Return), shown for 5 s, 10 keys are typed at
# its end, and 5 s later the program gets SIGTERM. Ghostwriter: started with
# the file as its argument, shown for 5 s (once its window answers), the same
# keys at the end, then SIGTERM. `wmping_probe` (the display's window manager)
# pings the window every 10 ms from the moment it shows: the longest wait for
# an answer is the longest the window left its user waiting. Printed per run:
# the time to the document's tab (ours), the longest wait while opening and in
# the 5 s after, while typing and after, the time from SIGTERM to the end,
# and whether the file on disk is the document with the keys at its end.
# Goals for ours: every wait under 1 s, the end within 10 s of SIGTERM.
#
# ghostwriter is installed when missing (Debian package "ghostwriter").
set -euo pipefail

# One run on a display of its own (called through xvfb-run): SIDE is "ours"
# or "ghostwriter".
if [ "${1:-}" = "--inside" ]; then  # BIN, PROBE and WINDOW_WAIT come from the caller
  side=$2 file=$3 report=$4
  name=$(basename "$file")
  out() { echo "$*" >>"$report"; }
  mkdir -p "$HOME/.tmp"
  if [ "$side" = ours ]; then
    TMPDIR="$HOME/.tmp" "$BIN" >"$HOME/program.log" 2>&1 &
  else
    ghostwriter "$file" >"$HOME/program.log" 2>&1 &
  fi
  pid=$!
  started=$(date +%s%3N)
  # The probe waits for the window and then takes commands.
  coproc PROBE_RUN { exec "$PROBE" --pid "$pid"; }
  ready=""
  while [ -z "$ready" ]; do
    if ! IFS= read -r -t "$WINDOW_WAIT" -u "${PROBE_RUN[0]}" line; then
      break
    fi
    case "$line" in ready*) ready=${line#ready window=} ;; esac
    [ $(($(date +%s%3N) - started)) -gt $((WINDOW_WAIT * 1000)) ] && break
  done
  probe() {
    echo "$1" >&"${PROBE_RUN[1]}"
    [ "$1" = start ] && return
    local answer
    IFS= read -r -t 600 -u "${PROBE_RUN[0]}" answer || answer="no answer"
    echo "$answer" | sed -n 's/.*longest_stall_ms=\([0-9.]*\).*/\1/p'
  }
  if [ -z "$ready" ]; then
    out "window=none_within_${WINDOW_WAIT}s"
  else
    window=$((ready))
    out "window_ms=$(($(date +%s%3N) - started))"
    probe start
    if [ "$side" = ours ]; then
      # The document from the projects tree: its name typed, then Return.
      opened=no
      # Once the tree has filled: more keys would go to a held window late,
      # and into the document once its tab is there.
      sleep 2
      # QUILLORY_BENCH_PERF=<file>: a profile of the 30 s after the request.
      if [ -n "${QUILLORY_BENCH_PERF:-}" ]; then
        perf record -F 200 --call-graph dwarf,16384 -p "$pid" -o "$QUILLORY_BENCH_PERF" -- sleep 30 >/dev/null 2>&1 &
      fi
      asked=$(date +%s%3N)
      xdotool mousemove --window "$window" 120 400 click 1
      xdotool type --delay 40 "$name"
      xdotool key Return
      for _ in $(seq $((TAB_WAIT * 10))); do
        # The tab's name becomes the title of the program's own window.
        xdotool search --onlyvisible --pid "$pid" --name "^${name//./\\.}\$" >/dev/null 2>&1 && { opened=yes; break; }
        sleep 0.1
      done
      out "tab_ms=$(($(date +%s%3N) - asked)) opened=$opened"
    fi
    sleep 5
    out "open_wait_ms=$(probe report open)"
    # QUILLORY_BENCH_SHOT=<file.png>: the screen before the keys are typed.
    [ -n "${QUILLORY_BENCH_SHOT:-}" ] && import -window root "$QUILLORY_BENCH_SHOT" >/dev/null 2>&1
    probe start
    # At the end of the text, ten keys: a click into the editor (the left
    # two fifths of ours, beside the projects tree; the whole of ghostwriter's
    # window but its side panels) first.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    if [ "$side" = ours ]; then
      xdotool mousemove $((X + WIDTH * 2 / 5)) $((Y + HEIGHT / 2)) click 1
    else
      xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    fi
    xdotool key ctrl+End
    xdotool type --delay 100 "0123456789"
    out "typing_wait_ms=$(probe report typing)"
    probe start
    sleep 5
    out "after_typing_wait_ms=$(probe report after)"
  fi
  kill -TERM "$pid"
  asked=$(date +%s%3N)
  ended=no
  while [ $(($(date +%s%3N) - asked)) -lt 10000 ]; do
    kill -0 "$pid" 2>/dev/null || { ended=yes; break; }
    sleep 0.05
  done
  if [ $ended = yes ]; then
    out "term_ms=$(($(date +%s%3N) - asked))"
  else
    out "term_ms=over_10000"
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  exec {PROBE_RUN[1]}>&-
  exit 0
fi


BUILD_DIR=build-release
RUNS=2
KINDS=picture,json,letters
BYTES=1100000
WINDOW_WAIT=60
# How long our side may take to show the document's tab.
TAB_WAIT=300
SIDES="ours ghostwriter"
while getopts "b:r:d:s:w:o" opt; do
  case "$opt" in
    b) BUILD_DIR=$OPTARG ;;
    r) RUNS=$OPTARG ;;
    d) KINDS=$OPTARG ;;
    s) BYTES=$OPTARG ;;
    w) WINDOW_WAIT=$OPTARG ;;
    o) SIDES=ours ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-r RUNS] [-d KINDS] [-s BYTES] [-w SECONDS] [-o]" >&2; exit 2 ;;
  esac
done

HERE=$(cd "$(dirname "$0")" && pwd)
BIN=$(cd "$BUILD_DIR" && pwd)/bin/quillory
PROBE=$(cd "$BUILD_DIR" && pwd)/bin/wmping_probe
for tool in "$BIN" "$PROBE"; do
  [ -x "$tool" ] || { echo "build $tool first (QUILLORY_BUILD_DIR=$BUILD_DIR QUILLORY_BUILD_TYPE=Release bash scripts/build.sh quillory wmping_probe)" >&2; exit 1; }
done
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
missing=()
command -v ghostwriter >/dev/null || missing+=(ghostwriter)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v xvfb-run >/dev/null || missing+=(xvfb xauth)
command -v sqlite3 >/dev/null || missing+=(sqlite3)
if [ ${#missing[@]} -gt 0 ]; then
  # Others may be installing at the same moment.
  LOCK=(); command -v flock >/dev/null && LOCK=(flock /tmp/quillory-apt.lock)
  $SUDO "${LOCK[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

WORK=$(mktemp -d)
# QUILLORY_BENCH_KEEP=1 keeps the documents, homes and program logs.
[ -n "${QUILLORY_BENCH_KEEP:-}" ] && echo "work folder: $WORK" || trap 'rm -rf "$WORK"' EXIT

# The documents: one line each, no line ending, BYTES long.
make_document() {
  python3 - "$1" "$2" "$BYTES" <<'PY'
import base64, json, random, sys
kind, out, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
rnd = random.Random(118)
if kind == "picture":
    head = "![Pasted picture](data:image/png;base64,"
    body = base64.b64encode(rnd.randbytes((size - len(head)) * 3 // 4 + 3)).decode()
    text = (head + body)[: size - 1] + ")"
elif kind == "json":
    items, total, i = [], 0, 0
    while total < size:
        item = json.dumps({"id": i, "name": "item%d" % i, "tags": ["alpha", "beta"],
                           "value": round(rnd.random(), 6)}, separators=(",", ":"))
        items.append(item)
        total += len(item) + 1
        i += 1
    text = ('{"items":[' + ",".join(items))[: size - 2] + "]}"
elif kind == "letters":
    text = "".join(rnd.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(size))
else:
    sys.exit("unknown document kind " + kind)
open(out, "w").write(text)
PY
}

# Our side's home: the application database made by a first start, with the
# project in it, opened.
prepare_home() {
  local home=$1 project=$2
  mkdir -p "$home"
  local db="$home/.local/share/Quillory/Quillory/appconfig"
  (
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
    QT_QPA_PLATFORM=offscreen "$BIN" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
      sqlite3 "$db" "SELECT 1 FROM projects LIMIT 0" >/dev/null 2>&1 && break
      sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    mkdir -p "$XDG_CONFIG_HOME/Quillory"
    printf '[General]\nupdateDisabled=true\n' >>"$XDG_CONFIG_HOME/Quillory/Quillory.ini"
  )
  local now="strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')"
  sqlite3 "$db" "INSERT INTO projects (name, full_path, opened, recent,
      clean_output_on_export_site, open_after_export_site, merge_to_single_pdf, open_after_export_pdf,
      open_after_publish, creation_time, last_modified)
    VALUES ('Long Line', '${project//\'/\'\'}', 1, 1, 1, 1, 0, 1, 1, $now, $now);"
}

export BIN PROBE WINDOW_WAIT TAB_WAIT
IFS=, read -r -a kinds <<<"$KINDS"
for kind in "${kinds[@]}"; do
  make_document "$kind" "$WORK/$kind.md"
  echo "== $kind: one line of $(stat -c %s "$WORK/$kind.md") bytes"
  for ((run = 1; run <= RUNS; run++)); do
    for side in $SIDES; do
      dir="$WORK/$kind-$side-$run"
      mkdir -p "$dir/project"
      cp "$WORK/$kind.md" "$dir/project/longline-$kind.md"
      home="$dir/home"
      if [ "$side" = ours ]; then
        prepare_home "$home" "$dir/project"
      else
        mkdir -p "$home"
      fi
      report="$dir/report"
      : >"$report"
      HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" QTWEBENGINE_DISABLE_SANDBOX=1 \
        xvfb-run -a -s "-screen 0 1440x900x24" bash "$0" --inside "$side" "$dir/project/longline-$kind.md" "$report" \
        >/dev/null 2>&1 || true
      saved=$(python3 - "$WORK/$kind.md" "$dir/project/longline-$kind.md" <<'PY'
import sys
before, after = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
print("kept+typed" if after == before + b"0123456789" else "unchanged" if after == before
      else "DIFFERENT(%d bytes)" % len(after))
PY
)
      printf '%-12s run %d  %s  file=%s\n' "$side" "$run" "$(tr '\n' ' ' <"$report")" "$saved"
    done
  done
done
