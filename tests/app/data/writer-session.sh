#!/usr/bin/env bash
# Runs on a virtual display (virtual-display.sh): starts Quillory and leaves the driving to the caller.
#   writer-session.sh QUILLORY LOG HANDSHAKE
# Writes "DISPLAY XAUTHORITY" to HANDSHAKE once the program runs, so that the
# caller can reach the display with xdotool and import, then waits for the
# program to end and prints "exit=N". When the caller never ends it, the
# caller's time-out takes the whole process group down.
set -u
program="$1" log="$2" handshake="$3"

# Its temporary files in its own home, apart from the tests running beside it.
mkdir -p "$HOME/.tmp"
TMPDIR="$HOME/.tmp" "$program" >"$log" 2>&1 &
pid=$!
printf '%s %s\n' "$DISPLAY" "${XAUTHORITY:-}" >"$handshake.tmp" && mv "$handshake.tmp" "$handshake"
wait "$pid"
echo "exit=$?"
