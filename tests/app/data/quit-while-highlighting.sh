#!/usr/bin/env bash
# Runs on a virtual display (virtual-display.sh): starts Quillory, waits for its main window to show the
# expected title (the restored document open as the current tab), types a text into it, and DELAY seconds
# after the window showed asks it to end: HOW is "quit" (Ctrl+Q), "close" (the window's close, as a window
# manager asks for it) or a signal name (TERM, INT, HUP). Waits for the program to end.
#   quit-while-highlighting.sh QUILLORY TITLE_REGEX LOG TYPED DELAY HOW
# Prints "ended=yes ms=N exit=S" (the time from the request to the end, when it ended within 30 seconds),
# "ended=no" when it was still running 30 seconds after the request (it is then killed), or "nowindow".
set -u
program="$1" title="$2" log="$3" typed="$4" delay="$5" how="$6"
here=$(dirname "$0")

. "$here/start-program.sh"
if ! start_program "$program" "$log" "$title" 120; then
  echo "nowindow"
  exit 0
fi
shown=$(date +%s%N)

# The editor has the keyboard in the restored document.
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool type --delay 20 "$typed"

# The stated while after the window showed: the condition itself, not a wait for something.
left=$(( delay * 1000 - ($(date +%s%N) - shown) / 1000000 ))
[ "$left" -gt 0 ] && sleep "$(printf '%d.%03d' $((left / 1000)) $((left % 1000)))"

case "$how" in
  quit) xdotool key --clearmodifiers ctrl+q ;;
  close) python3 "$here/close-window.py" "$window" ;;
  *) kill -"$how" "$pid" ;;
esac
asked=$(date +%s%N)
while kill -0 "$pid" 2>/dev/null; do
  if [ $(( ($(date +%s%N) - asked) / 1000000 )) -ge 30000 ]; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    echo "ended=no"
    exit 0
  fi
  sleep 0.05
done
ms=$(( ($(date +%s%N) - asked) / 1000000 ))
wait "$pid"
echo "ended=yes ms=$ms exit=$?"
