#!/usr/bin/env bash
# Runs on a virtual display (virtual-display.sh): starts Quillory (with a
# project open), opens a document from the projects tree, types at its end and
# sends SIGNAL (TERM, INT, HUP) 0.1 s after the last key, then gives the
# program DEADLINE_MS to end. With MODE "box" it sends the signal instead
# while the start's box named TEXT waits for an answer (the screen and the
# windows then seen go to SHOT_DIR when given); with "asked" while the box
# that the typed TEXT raised waits on the bar above the text; with
# "emptied" the document is emptied first, as another program would, and
# the signal comes while the question that typing over it raises waits; with "keys" TEXT is a list of key names
# typed 20 ms apart on a keyboard with dead keys (US international), the
# program composing characters of them itself, and the signal comes 0.1 s
# after the last key; with "dbkill" the program is killed (SIGKILL) in the
# middle of the project database's write that the typing's save brings, the
# database on a slow disk; with "fulldisk" the document's file system is filled
# and TEXT's pieces (split at "|", with \n and \t) are typed over failing
# saves, the room given back before the signal. Prints one line:
#   stopped=yes ms=N exit=STATUS   it ended by itself N ms after the signal
#   stopped=no                     still running at the deadline (then killed)
#   nowindow / noopen / nobox      the window, the document's tab, or the box
#                                  never came
#   noempty                        (emptied) the program never saw the empty file
#   nosave / box                   (fulldisk) no save after a piece, or a box showed
#   stop-after-typing.sh QUILLORY LOG DOCUMENT TEXT DEADLINE_MS SIGNAL [MODE [SHOT_DIR [USER_ID]]]
# With USER_ID the program runs as that user (the home given to it).
set -u
program="$1" log="$2" document="$3" text="$4" deadline_ms="$5" signal="$6" mode="${7:-typing}"
shots="${8:-}" user="${9:-}"

mkdir -p "$HOME/.tmp"
if [ "$mode" = keys ]; then
  setxkbmap -layout us -variant intl
  export QT_IM_MODULE=compose LC_ALL=C.UTF-8
fi
if [ -n "$user" ]; then
  cp "$XAUTHORITY" "$HOME/.Xauthority"
  chown -R "$user:$user" "$HOME"
  # The way to the home: passable (not readable) for that user.
  folder=$(dirname "$HOME")
  while [ "$folder" != / ]; do
    chmod o+x "$folder"
    folder=$(dirname "$folder")
  done
  # The program's own folder may lie where that user cannot pass (a clone
  # in a private home, a temporary folder of mode 700): it runs from links
  # to its files in a folder beside the home.
  bindir=$(dirname "$program")
  runbin="$(dirname "$HOME")/program"
  mkdir -p "$runbin"
  for file in "$bindir/$(basename "$program")" "$bindir"/quillory-net "$bindir"/lib*.so; do
    [ -e "$file" ] || continue
    ln -f "$file" "$runbin/" 2>/dev/null || cp -p "$file" "$runbin/"
  done
  cp -al "$bindir/Resources" "$runbin/" 2>/dev/null || cp -a "$bindir/Resources" "$runbin/"
  chmod -R o+rX "$runbin"
  program="$runbin/$(basename "$program")"
  XAUTHORITY="$HOME/.Xauthority" TMPDIR="$HOME/.tmp" \
    setpriv --reuid="$user" --regid="$user" --clear-groups "$program" >"$log" 2>&1 &
else
  TMPDIR="$HOME/.tmp" "$program" >"$log" 2>&1 &
fi
pid=$!
finish() {
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# The signal, then DEADLINE_MS for the program to end by itself.
stop_and_wait() {
  kill -"$signal" "$pid"
  local start_ms end_ms status
  start_ms=$(date +%s%3N)
  end_ms=$((start_ms + deadline_ms))
  while [ "$(date +%s%3N)" -lt "$end_ms" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      echo "stopped=yes ms=$(($(date +%s%3N) - start_ms)) exit=$status"
      exit 0
    fi
    sleep 0.05
  done
  echo "stopped=no"
  finish
  exit 0
}

# Every look has a deadline, not a number of tries: a checked build on a busy
# machine starts slowly.
if [ "$mode" = box ]; then
  box=""
  end=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$end" ] && kill -0 "$pid" 2>/dev/null; do
    box=$(xdotool search --onlyvisible --name "^$text\$" 2>/dev/null | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  if [ -z "$box" ]; then
    echo "nobox"
    finish
    exit 0
  fi
  # The box waits: nobody answers it.
  sleep 0.5
  if [ -n "$shots" ]; then
    # The windows mapped, top to bottom, and the screen.
    xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) \(.*\)$/\1 \2/p' |
      while read -r id rest; do
        state=$(xwininfo -id "$id" 2>/dev/null | sed -n 's/.*Map State: //p')
        [ "$state" = IsViewable ] && echo "$((id)) $rest"
      done >"$shots/stacking.txt"
    echo "$box" >"$shots/box.txt"
    import -window root "$shots/box.png"
  fi
  stop_and_wait
fi

# The main window: the program's widest visible window.
main_window() {
  local id width best="" widest=0
  for id in $(xdotool search --onlyvisible --class quillory 2>/dev/null); do
    width=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    if [ -n "$width" ] && [ "$width" -gt "$widest" ]; then
      widest=$width
      best=$id
    fi
  done
  [ "$widest" -ge 1000 ] && echo "$best"
}
window=""
end=$((SECONDS + 120))
while [ "$SECONDS" -lt "$end" ] && kill -0 "$pid" 2>/dev/null; do
  window=$(main_window)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "nowindow"
  for id in $(xdotool search --onlyvisible --class quillory 2>/dev/null); do
    echo "window $(xdotool getwindowname "$id" 2>/dev/null) $(xdotool getwindowgeometry "$id" 2>/dev/null | tr '\n' ' ')"
  done
  finish
  exit 0
fi

# The document by the first letter of its name in the projects tree
# (type-ahead, then Return); tried again while the tree may still be filling.
# One letter, not the name: type-ahead starts over when the program takes a
# moment between two keys (a busy machine), and a later letter alone picks
# another entry ("l" of "Welcome.md" picks "Letter.rtxt"). Each project here
# has one top-level entry of that first letter.
opened=no
end=$((SECONDS + 120))
while [ "$SECONDS" -lt "$end" ] && kill -0 "$pid" 2>/dev/null; do
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool mousemove --window "$window" 120 400 click 1
  xdotool type "${document:0:1}"
  xdotool key --delay 60 Return
  for _ in $(seq 50); do
    if [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$document" ]; then
      opened=yes
      break
    fi
    sleep 0.1
  done
  [ "$opened" = yes ] && break
done
if [ "$opened" = no ]; then
  echo "noopen title=$(xdotool getwindowname "$window" 2>/dev/null)"
  [ -n "$shots" ] && import -window root "$shots/noopen.png"
  finish
  exit 0
fi

# Emptied by another program: typing over it asks which text to keep. The
# keys go in once the program has seen the empty file and kept the text
# shown.
if [ "$mode" = emptied ]; then
  : >"$(find "$HOME/projects" -name "$document" | head -n 1)"
  seen=""
  end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ] && [ -z "$seen" ]; do
    grep -qs "the file is empty, the text shown stays" "$HOME"/.local/share/Quillory/Quillory/logs/*.log && seen=yes
    sleep 0.1
  done
  if [ -z "$seen" ]; then
    echo "noempty"
    finish
    exit 0
  fi
fi

# On a full disk: the document's file system filled to the last byte, then
# the pieces of TEXT (split at "|") typed, each followed by a pause in typing
# whose save fails; no box may show. With room again, the signal.
logs="$HOME/.local/share/Quillory/Quillory/logs"
failed_saves() {
  cat "$logs"/*.log 2>/dev/null | grep -c "DocumentSave::carryOut - write failed"
}
# A piece of text with "\n" for Return and "\t" for Tab, each sent as its key.
type_piece() {
  local rest="$1" chunk
  while [ -n "$rest" ]; do
    case "$rest" in
      '\n'*) xdotool key Return; rest="${rest:2}" ;;
      '\t'*) xdotool key Tab; rest="${rest:2}" ;;
      *)
        chunk="${rest%%\\*}"
        [ -z "$chunk" ] && chunk="${rest:0:1}"
        xdotool type --delay 40 "$chunk"
        rest="${rest:${#chunk}}"
        ;;
    esac
  done
}
if [ "$mode" = fulldisk ]; then
  folder=$(dirname "$(find "$HOME/projects" -name "$document" | head -n 1)")
  head -c 1000000000 /dev/zero >"$folder/.filler" 2>/dev/null
  xdotool mousemove --window "$window" 492 375 click 1
  xdotool key --delay 60 ctrl+End
  IFS='|' read -r -a pieces <<<"$text"
  for piece in "${pieces[@]}"; do
    before=$(failed_saves)
    type_piece "$piece"
    now=$before
    end=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$end" ] && [ "$now" -le "$before" ]; do
      sleep 0.1
      now=$(failed_saves)
    done
    if [ "$now" -le "$before" ]; then
      echo "nosave"
      finish
      exit 0
    fi
    for id in $(xdotool search --onlyvisible --class quillory 2>/dev/null); do
      [ "$id" = "$window" ] && continue
      width=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
      if [ -n "$width" ] && [ "$width" -lt 1000 ]; then
        echo "box"
        finish
        exit 0
      fi
    done
  done
  rm -f "$folder/.filler"
  stop_and_wait
fi

# At the end of the text, then the signal 0.1 s after the last key.
xdotool mousemove --window "$window" 492 375 click 1
xdotool key --delay 60 ctrl+End

# Killed during a write of the project database that the save brings: the
# database on a slow disk (each write of it held 0.1 s), the program killed
# by SIGKILL as the write flushes the database's pages, its journal synced
# and the pages written. Prints "killed=yes" once it is gone, "killed=no"
# when it lives on, "notraced" when it cannot be watched.
if [ "$mode" = dbkill ]; then
  database="$(dirname "$(find "$HOME/projects" -name "$document" | head -n 1)")/.qyconfig"
  # Only the threads that save are watched: the writes other threads bring
  # (the rows judged as files come and go) pass, a save's own is the one.
  savers=() saver=""
  end=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$end" ] && [ -z "$saver" ]; do
    for task in /proc/"$pid"/task/*; do
      if [ "$(cat "$task/comm" 2>/dev/null)" = FileTask ]; then
        saver="${task##*/}"
        savers+=(-p "$saver")
      fi
    done
    [ -z "$saver" ] && sleep 0.1
  done
  traced=""
  if [ -n "$saver" ]; then
    strace -qq -o /dev/null "${savers[@]}" -P "$database" -e trace=pwrite64,write,fdatasync,fsync \
      -e inject=pwrite64,write:delay_enter=100000 -e inject=fdatasync,fsync:signal=SIGKILL &
    tracer=$!
    end=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$end" ] && [ -z "$traced" ]; do
      [ "$(sed -n 's/^TracerPid:[[:space:]]*//p' "/proc/$pid/task/$saver/status" 2>/dev/null)" = "$tracer" ] && traced=yes
      sleep 0.1
    done
  fi
  if [ -z "$traced" ]; then
    echo "notraced"
    [ -n "$saver" ] && kill "$tracer" 2>/dev/null
    finish
    exit 0
  fi
  xdotool type --delay 40 "$text"
  end=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$end" ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "killed=no"
    kill "$tracer" 2>/dev/null
    finish
    exit 0
  fi
  wait "$tracer" 2>/dev/null
  echo "killed=yes"
  exit 0
fi
if [ "$mode" = keys ]; then
  # shellcheck disable=SC2086
  xdotool key --delay 20 $text
  sleep 0.1
  stop_and_wait
fi
xdotool type --delay 40 "$text"
if [ "$mode" = typing ]; then
  sleep 0.1
  stop_and_wait
fi

# The question the typing raises (over an emptied file, about a read-only
# file) is asked on the bar above the text, which takes no key: the signal
# comes while it waits.
if [ "$mode" = emptied ] || [ "$mode" = asked ]; then
  asked=""
  end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ] && [ -z "$asked" ]; do
    grep -qs "QuestionBar::ask - shown, bar=fileQuestionBar" "$HOME"/.local/share/Quillory/Quillory/logs/*.log &&
      asked=yes
    sleep 0.1
  done
  if [ -z "$asked" ]; then
    echo "nobox"
    finish
    exit 0
  fi
  sleep 0.5
  stop_and_wait
fi

# A box of the program beside the main window (an untitled question).
box=""
end=$((SECONDS + 120))
while [ "$SECONDS" -lt "$end" ] && [ -z "$box" ] && kill -0 "$pid" 2>/dev/null; do
  for id in $(xdotool search --onlyvisible --class quillory 2>/dev/null); do
    [ "$id" = "$window" ] && continue
    width=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    [ -n "$width" ] && [ "$width" -lt 1000 ] && box=$id && break
  done
  sleep 0.1
done
if [ -z "$box" ]; then
  echo "nobox"
  finish
  exit 0
fi
sleep 0.5
stop_and_wait
