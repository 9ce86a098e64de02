#!/usr/bin/env bash
# Runs on a virtual display (virtual-display.sh): starts Quillory, waits for its main window to show the
# expected title (the document open as the current tab), asks it to stop with SIGTERM at once and waits
# for it to end.
#   stop-with-document.sh QUILLORY TITLE_REGEX LOG
# Prints "stopped-within-ms=N" (the time from the signal to the end, when it ended within 10 seconds) and
# "exit=N"; exits 0 when the program ended by itself, 3 when the window never showed, 4 when it was still
# running 10 seconds after the signal (it is then killed).
set -u
program="$1" title="$2" log="$3"

. "$(dirname "$0")/start-program.sh"
if ! start_program "$program" "$log" "$title" 90; then
  echo "no window titled $title"
  exit 3
fi

kill -TERM "$pid"
asked=$(date +%s%N)
while kill -0 "$pid" 2>/dev/null; do
  if [ $(( ($(date +%s%N) - asked) / 1000000 )) -ge 10000 ]; then
    kill -KILL "$pid"
    echo "still running 10 seconds after the request to stop"
    exit 4
  fi
  sleep 0.05
done
echo "stopped-within-ms=$(( ($(date +%s%N) - asked) / 1000000 ))"
wait "$pid"
echo "exit=$?"
