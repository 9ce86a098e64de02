# Sourced by the scripts that start Quillory on a virtual display.
#
# start_program PROGRAM LOG TITLE_REGEX SECONDS
# Starts PROGRAM in the background with its output in LOG and waits, at most
# SECONDS, for its main window to show a title matching TITLE_REGEX: a
# checked build on a busy machine can take long to start, and the wait ends
# as soon as the window is there. Sets pid and window; returns 1 (the
# program killed) when no such window showed.
start_program() {
  "$1" >"$2" 2>&1 &
  pid=$!
  local end=$((SECONDS + $4))
  window=""
  while [ "$SECONDS" -lt "$end" ]; do
    window=$(xdotool search --onlyvisible --name "$3" 2>/dev/null | head -n 1)
    [ -n "$window" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  return 1
}
