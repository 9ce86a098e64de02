#!/usr/bin/env bash
# Runs inside xvfb-run: starts Quillory RUNS times and sends it SIGTERM the
# moment its main window is mapped (while it may still be starting), then
# gives it DEADLINE_MS to end. One line per run:
#   run=N exit=STATUS            it ended by itself
#   run=N hung                   still running at the deadline (then killed)
#   run=N nowindow               no window showed within ten seconds
#   gui-stop-at-start.sh QUILLORY OUT RUNS DEADLINE_MS
set -u
program="$1" out="$2" runs="$3" deadline_ms="$4"

for run in $(seq 1 "$runs"); do
  "$program" >"$out/run-$run.log" 2>&1 &
  pid=$!
  window=""
  for _ in $(seq 1 500); do
    window=$(xdotool search --onlyvisible --name '^Welcome$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  if [ -z "$window" ]; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "run=$run nowindow"
    continue
  fi
  kill -TERM "$pid"
  stopped=no
  for _ in $(seq 1 $(( deadline_ms / 20 ))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      stopped=yes
      break
    fi
    sleep 0.02
  done
  if [ "$stopped" = no ]; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "run=$run hung"
    continue
  fi
  wait "$pid"
  echo "run=$run exit=$?"
done
