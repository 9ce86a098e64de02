#!/usr/bin/env bash
# A rich-text note with a 15,000 x 15,000 PNG, opened with the whole decode of
# before and with the editor's scaled read, alternately, each run in a fresh
# process. Prints each run's line and the medians.
#   bash bench/richtextpicture_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build="${1:-build-release}"
runs="${2:-3}"
bench="$build/bin/richtextpicture_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$bench" make "$work"
for i in $(seq "$runs"); do
  for side in old new; do
    "$bench" "$side" "$work" | tee -a "$work/$side.txt"
  done
done
for side in old new; do
  python3 - "$side" "$work/$side.txt" <<'PY'
import re, statistics, sys
side, path = sys.argv[1], sys.argv[2]
rows = [l for l in open(path) if l.startswith(side + ":")]
def med(pattern):
    return statistics.median(float(re.search(pattern, l).group(1)) for l in rows)
shown, stall, peak = med(r'after (\d+) ms'), med(r'stall (\d+) ms'), med(r'peak RSS (\d+) MB')
print(f"{side} median: shown after {shown:.0f} ms, stall {stall:.0f} ms, peak RSS {peak:.0f} MB")
PY
done
