#!/usr/bin/env bash
# Runs on a virtual display (no window manager, no tray): starts Quillory the way
# the start-up test asks and reports what the X server saw, one key=value per
# line. The program's output goes to OUT/first.log (and OUT/second.log).
#   gui-startup.sh MODE QUILLORY OUT
# MODE:
#   handover   first start with --auto-start (minimised, as there is no tray),
#              then a second start; the first must bring its window back
#   stalelock  one start over a lock left by a process that is gone
#   autostart  one start with --auto-start
# Exits 0 when the run went through (whatever it saw), 3 when no window showed.
set -u
mode="$1" program="$2" out="$3"

# Lists the program's windows once: "window=ID|NAME|WxH|viewable|iconic".
list_windows() {
  # By class: the splash has no title of its own.
  for w in $(xdotool search --class '.' 2>/dev/null); do
    name=$(xdotool getwindowname "$w" 2>/dev/null)
    case "$name" in "Qt Selection Owner"*) continue ;; esac
    size=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: //p')
    viewable=no
    xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && viewable=yes
    iconic=no
    xprop -id "$w" WM_HINTS 2>/dev/null | grep -q 'Initial state is Iconic' && iconic=yes
    echo "window=$w|$name|$size|$viewable|$iconic"
  done
}

# Waits for the main window (titled "Welcome" on a first start); echoes its id.
wait_main_window() {
  local pid="$1" window="" deadline=$(( $(date +%s) + 40 ))
  # A deadline rather than a number of looks: on a busy machine (or in a
  # sanitizer build) each look and the start itself take much longer.
  while [ "$(date +%s)" -lt "$deadline" ]; do
    window=$(xdotool search --name '^Welcome$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$window"
}

stop_program() {
  local pid="$1"
  local deadline=$(( $(date +%s) + 20 ))
  kill -TERM "$pid" 2>/dev/null
  while [ "$(date +%s)" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; echo "still running after SIGTERM"; }
  wait "$pid"
  echo "first_exit=$?"
}

args=()
[ "$mode" != stalelock ] && args=(--auto-start)
start_ms=$(date +%s%3N)
"$program" "${args[@]}" >"$out/first.log" 2>&1 &
first=$!
# Every window seen while it starts; the first time a splash-sized window is
# on screen, a picture of it (it may come and go between two looks).
for _ in $(seq 1 20); do
  list_windows >>"$out/seen.txt"
  if [ ! -e "$out/start-splash.png" ] && grep -q '|600x320|yes|' "$out/seen.txt"; then
    import -window root "$out/start-splash.png"
  fi
  sleep 0.05
done
window=$(wait_main_window "$first")
if [ -z "$window" ]; then
  kill -KILL "$first" 2>/dev/null
  echo "no main window"
  exit 3
fi
echo "window_after_ms=$(( $(date +%s%3N) - start_ms ))"
# The window may still take its final size after it appears: wait until two
# looks 0.3 s apart agree (at most 10 s).
size_deadline=$(( $(date +%s) + 10 ))
previous=""
while [ "$(date +%s)" -lt "$size_deadline" ]; do
  sleep 0.3
  current=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p')
  [ -n "$current" ] && [ "$current" = "$previous" ] && break
  previous="$current"
done
list_windows >>"$out/seen.txt"
sort -u -t'|' -k1,3 "$out/seen.txt" | sed 's/^/seen_/'
list_windows | sed 's/^/before_/'

[ "$mode" = stalelock ] && import -window root "$out/start-window.png"

if [ "$mode" = handover ]; then
  "$program" >"$out/second.log" 2>&1
  echo "second_exit=$?"
  # The first instance answers at once and maps its window when its event
  # loop comes to it: wait until the window is viewable and no longer
  # minimised (at most 40 s), then report what the server shows.
  deadline=$(( $(date +%s) + 40 ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable' \
      && ! xprop -id "$window" WM_HINTS 2>/dev/null | grep -q 'Initial state is Iconic' && break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
  done
  list_windows | sed 's/^/after_/'
  import -window root "$out/after-handover.png"
fi
stop_program "$first"
