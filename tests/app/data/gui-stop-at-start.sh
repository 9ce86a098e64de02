#!/usr/bin/env bash
# Runs on a virtual display (virtual-display.sh): starts Quillory RUNS times and sends it SIGTERM the
# moment its main window is mapped (while it may still be starting), then
# gives it DEADLINE_MS to end. One line per run:
#   run=N exit=STATUS            it ended by itself
#   run=N hung                   still running at the deadline (then killed)
#   run=N nowindow               no window showed within 90 seconds (a
#                                start that could not reach the display is
#                                tried again, up to three times)
#   gui-stop-at-start.sh QUILLORY OUT RUNS DEADLINE_MS
set -u
program="$1" out="$2" runs="$3" deadline_ms="$4"

for run in $(seq 1 "$runs"); do
  # A start that could not even reach the display (the virtual server now and
  # then refuses a connection on a busy machine) says nothing about stopping:
  # that run is started again, up to three times.
  for attempt in 1 2 3; do
    "$program" >"$out/run-$run.log" 2>&1 &
    pid=$!
    window=""
    # A deadline, not a number of looks: a checked build on a busy machine
    # starts slowly, and each look takes longer there too.
    end=$((SECONDS + 90))
    while [ "$SECONDS" -lt "$end" ]; do
      window=$(xdotool search --onlyvisible --name '^Welcome$' 2>/dev/null | head -n 1)
      [ -n "$window" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.02
    done
    [ -n "$window" ] && break
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    grep -q "could not connect to display" "$out/run-$run.log" || break
    cp "$out/run-$run.log" "$out/run-$run-display-$attempt.log"
  done
  if [ -z "$window" ]; then
    echo "run=$run nowindow"
    continue
  fi
  kill -TERM "$pid"
  stopped=no
  end_ms=$(( $(date +%s%3N) + deadline_ms ))
  while [ "$(date +%s%3N)" -lt "$end_ms" ]; do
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
