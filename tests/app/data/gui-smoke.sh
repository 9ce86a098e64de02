#!/usr/bin/env bash
# Runs on a virtual display (virtual-display.sh): starts Quillory, waits for its main window to show the
# expected title, photographs the whole screen and stops the program.
#   gui-smoke.sh QUILLORY TITLE_REGEX SCREENSHOT.png LOG [MODE [X,Y,#RRGGBB]]
# MODE "signal" (the default) asks the program to stop with SIGTERM. MODE
# "menus" first opens the preferences with their shortcut, photographs each of
# their six pages (SCREENSHOT-preferences-N.png) and closes them with Escape,
# then opens the File menu (SCREENSHOT-file-menu.png) and quits through its
# last entry. With X,Y,#RRGGBB the first photograph waits until the screen's
# pixel at X,Y has that colour (a part of the window that is drawn once the
# project is loaded). No step waits for a fixed time: each photograph is taken
# once the screen shows what it is for and has stopped changing, and keys go
# to a dialog or menu once it is there.
# Prints "geometry=WxH" of the window, "preferences-pages=N" and "exit=N";
# exits 0 when the program ended by itself, 3 when the window never showed,
# 4 when it did not stop, 5 when the preferences never showed, 6 when the
# File menu never showed.
set -u
program="$1" title="$2" screenshot="$3" log="$4" mode="${5:-signal}" awaited="${6:-}"
base="${screenshot%.png}"

"$program" >"$log" 2>&1 &
pid=$!

# A checked build on a busy machine can take long to start and to draw: each
# wait below ends as soon as what it waits for is there, else after this long.
limit=90

# Waits for a visible window whose name matches; prints its id.
wait_for_window() {
  local found="" end=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$end" ]; do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$found" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$found"
}

# Counts the program's visible windows (a menu that drops down is one).
visible_windows() {
  xdotool search --onlyvisible --class quillory 2>/dev/null | wc -l
}

# Waits until the screen shows MIN colours at least, differs from the picture
# whose signature is AWAY (when given) and looks the same in two looks in a
# row: drawn, and done drawing. Writes that picture to FILE and prints its
# signature (of the last look when the wait runs out).
shoot_when_steady() {
  local file="$1" min="$2" away="${3:-}" look="$1.look.png" previous="" colours signature
  local end=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$end" ]; do
    import -window root "$look" 2>/dev/null
    read -r colours signature < <(identify -format '%k %#\n' "$look" 2>/dev/null)
    if [ -n "${signature:-}" ] && [ "$signature" = "$previous" ] && [ "${colours:-0}" -ge "$min" ] \
        && [ "$signature" != "$away" ]; then
      break
    fi
    previous="${signature:-}"
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  mv -f "$look" "$file" 2>/dev/null
  echo "${signature:-}"
}

# Waits until the window named NAME holds the keyboard focus.
wait_for_focus() {
  local end=$((SECONDS + limit)) focused
  while [ "$SECONDS" -lt "$end" ]; do
    focused=$(xdotool getwindowfocus 2>/dev/null)
    [ -n "$focused" ] && [[ "$(xdotool getwindowname "$focused" 2>/dev/null)" =~ $1 ]] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

window=$(wait_for_window "$title")
if [ -z "$window" ]; then
  kill -KILL "$pid" 2>/dev/null
  echo "no window titled $title"
  exit 3
fi
if [ -n "$awaited" ]; then
  IFS=, read -r px py colour <<<"$awaited"
  end=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$end" ]; do
    import -window root -crop "1x1+$px+$py" -depth 8 txt:- 2>/dev/null | grep -qi -- "$colour" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
fi
xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: /geometry=/p'
# The window drawn (its first paint has many colours) and settled.
shown=$(shoot_when_steady "$screenshot" 20)

if [ "$mode" = "menus" ]; then
  # The preferences, by their shortcut; Down moves through the list of pages.
  xdotool windowfocus --sync "$window"
  xdotool key --window "$window" ctrl+comma
  dialog=$(wait_for_window "^Preferences$")
  if [ -z "$dialog" ] || ! wait_for_focus "^Preferences$"; then
    kill -KILL "$pid" 2>/dev/null
    echo "no preferences dialog"
    exit 5
  fi
  pages=0
  previous="$shown"
  for page in 1 2 3 4 5 6; do
    [ "$page" -gt 1 ] && xdotool key Down
    # Each page shows once it differs from the one before.
    previous=$(shoot_when_steady "$base-preferences-$page.png" 20 "$previous")
    [ -s "$base-preferences-$page.png" ] && pages=$page
  done
  echo "preferences-pages=$pages"
  xdotool key Escape
  end=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$end" ]; do
    [ -z "$(xdotool search --onlyvisible --name '^Preferences$' 2>/dev/null)" ] && break
    sleep 0.1
  done
  [ -n "$(xdotool search --onlyvisible --name '^Preferences$' 2>/dev/null)" ] && echo "preferences still shown"

  # The File menu, opened from the menu bar's first title; Up from the top
  # reaches its last entry, the quit entry. The keys go to the menu once it
  # shows, never to the window: a click a busy program has not taken is
  # given again.
  before=$(visible_windows)
  menu=no
  end=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$end" ] && [ "$menu" = no ]; do
    xdotool mousemove --window "$window" 28 20 click 1
    for _ in $(seq 100); do
      if [ "$(visible_windows)" -gt "$before" ]; then
        menu=yes
        break
      fi
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null || break
  done
  if [ "$menu" = no ]; then
    import -window root "$base-file-menu.png" 2>/dev/null
    kill -KILL "$pid" 2>/dev/null
    echo "no file menu"
    exit 6
  fi
  shoot_when_steady "$base-file-menu.png" 20 "$shown" >/dev/null
  xdotool key Up
  xdotool key Return
else
  kill -TERM "$pid"
fi

end=$((SECONDS + limit))
while [ "$SECONDS" -lt "$end" ]; do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  echo "still running after the request to stop"
  exit 4
fi
wait "$pid"
echo "exit=$?"
