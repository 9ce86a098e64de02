#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, a 1440×900 screen:
#   virtual-display.sh COMMAND [ARGUMENT...]
# The X server picks a free display number itself and reports it once it
# listens (-displayfd), so tests started at the same moment never meet on one
# display, and no client starts before the server is up. Only clients holding
# this run's cookie may connect. The server never resets: by default it does
# so whenever its last client leaves, and a script's short look at the screen
# (xdotool, xwininfo) ending just as the program connects would leave the
# program without a display. Keys do not repeat: on a busy machine the gap
# between xdotool's press and release of a key can outlast the repeat delay,
# and the repeats would be typed as keys the test never sent (a Ctrl+Alt+T
# that stops the site runner, repeated once the Stop command is disabled,
# lands in the document as "t"). Ends with the command's exit status.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/qy-display.XXXXXX") || exit 1
export XAUTHORITY="$dir/authority"
cookie=$(mcookie)
# The server takes every cookie of its authority file, whatever the display.
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"

Xvfb -displayfd 3 -screen 0 1440x900x24 -r -nolisten tcp -noreset -auth "$XAUTHORITY" 3>"$dir/number" 2>"$dir/server.log" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

for _ in $(seq 600); do
  grep -q . "$dir/number" 2>/dev/null && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "virtual-display.sh: the X server did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
  fi
  sleep 0.05
done
number=$(head -n 1 "$dir/number")
if [ -z "$number" ]; then
  echo "virtual-display.sh: the X server gave no display number" >&2
  exit 1
fi
export DISPLAY=":$number"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
"$@"
