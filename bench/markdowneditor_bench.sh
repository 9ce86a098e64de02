#!/usr/bin/env bash
# The Markdown editor against ghostwriter (another Qt Markdown editor, used
# only as a yardstick): first our in-process figures offscreen (open to first
# paint, background pass, memory, keystroke to repaint), then, for the same
# documents, the time from starting the program to its window showing the
# text, ours and ghostwriter's alternately, each started the same way under
# one Xvfb server with a private HOME.
#
#   bash bench/markdowneditor_bench.sh [-r RUNS] [-b BUILD_DIR] [-k KEYS] [-x]
#
# -x runs the start-to-text part alone.
#
# ghostwriter is installed when missing (Debian package "ghostwriter"). Our
# side is "markdowneditor_bench --show FILE": a window holding the Markdown
# panel alone. ghostwriter's window also holds its outline and its HTML
# preview (QtWebEngine), which it opens at its first start.
set -euo pipefail

RUNS=3
BUILD_DIR=build
KEYS=40
XVFB_ONLY=0
while getopts "r:b:k:x" opt; do
  case "$opt" in
    r) RUNS=$OPTARG ;;
    b) BUILD_DIR=$OPTARG ;;
    k) KEYS=$OPTARG ;;
    x) XVFB_ONLY=1 ;;
    *) echo "usage: $0 [-r RUNS] [-b BUILD_DIR] [-k KEYS] [-x]" >&2; exit 2 ;;
  esac
done

HERE=$(cd "$(dirname "$0")" && pwd)
BENCH="$BUILD_DIR/bin/markdowneditor_bench"
[ -x "$BENCH" ] || { echo "build $BENCH first" >&2; exit 1; }
if ! command -v ghostwriter >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get install -y --no-install-recommends ghostwriter
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
QT_QPA_PLATFORM=offscreen "$BENCH" --write-docs "$WORK/docs"

if [ "$XVFB_ONLY" -eq 0 ]; then
  echo "== in process, offscreen"
  QT_QPA_PLATFORM=offscreen HOME="$WORK/home-ours" "$BENCH" --keys "$KEYS"
fi

echo "== start to text shown, Xvfb (ms; median of $RUNS, window mapped / text shown)"
# Each side with its own HOME; the command goes straight to xvfb-run (a shell
# function would not survive xvfb-run's own shell).
XVFB=(xvfb-run -a -s "-screen 0 1600x1000x24")
for doc in doc-100k.md doc-1m.md doc-5m.md; do
  ours=(); theirs=()
  for ((i = 0; i < RUNS; i++)); do
    ours+=("$(HOME="$WORK/home-ours" "${XVFB[@]}" python3 "$HERE/window_text_timer.py" 60 "$BENCH" --show "$WORK/docs/$doc")")
    theirs+=("$(HOME="$WORK/home-gw" QTWEBENGINE_DISABLE_SANDBOX=1 "${XVFB[@]}" python3 "$HERE/window_text_timer.py" 60 ghostwriter "$WORK/docs/$doc")")
  done
  python3 - "$doc" "${ours[@]}" "--" "${theirs[@]}" <<'PY'
import statistics, sys
doc, rest = sys.argv[1], sys.argv[2:]
cut = rest.index("--")
def figures(lines):
    mapped, text = [], []
    for line in lines:
        parts = dict(p.split("=") for p in line.split())
        if parts["text_ms"] != "none":
            mapped.append(int(parts["mapped_ms"])); text.append(int(parts["text_ms"]))
    return (statistics.median(mapped), statistics.median(text)) if text else (float("nan"), float("nan"))
om, ot = figures(rest[:cut]); gm, gt = figures(rest[cut + 1:])
print("%-12s ours %6.0f / %6.0f   ghostwriter %6.0f / %6.0f   text ratio ours/ghostwriter %.2f"
      % (doc, om, ot, gm, gt, ot / gt if gt else float("nan")))
PY
done
