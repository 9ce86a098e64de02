#!/usr/bin/env bash
# Runs inside xvfb-run: starts Quillory, waits for its main window to show the
# expected title, photographs the whole screen, asks the program to stop with
# SIGTERM and reports its exit status.
#   gui-smoke.sh QUILLORY TITLE_REGEX SCREENSHOT.png LOG
# Prints "geometry=WxH" of the window and "exit=N"; exits 0 when the program
# ended by itself, 3 when the window never showed, 4 when it did not stop.
set -u
program="$1" title="$2" screenshot="$3" log="$4"

"$program" >"$log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --name "$title" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  kill -KILL "$pid" 2>/dev/null
  echo "no window titled $title"
  exit 3
fi
# Let the first paint of the loaded tree and pages settle.
sleep 0.5
xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: /geometry=/p'
import -window root "$screenshot"

kill -TERM "$pid"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  echo "still running after SIGTERM"
  exit 4
fi
wait "$pid"
echo "exit=$?"
