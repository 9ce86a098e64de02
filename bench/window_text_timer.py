#!/usr/bin/env python3
"""Starts a program on an X display and measures, from the start, when its
window is mapped and when the window shows its final content (the document's
text), by grabbing the window again and again.

    window_text_timer.py SECONDS COMMAND [ARG...]

Prints one line: "mapped_ms=<n> text_ms=<n> frames=<n>". The final content is
the picture the window settles on (no change beyond a blinking caret
for 1.5 s, or the last picture
after SECONDS); the text time is that of the first grab that matches it in at
least 99 % of its bytes. A grab takes some tens of milliseconds, which bounds
the resolution. The program is ended afterwards (its process group).
"""

import os
import signal
import subprocess
import sys
import time


def visible_window(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True)
    ids = found.stdout.split()
    # The largest window is the main one.
    best, best_area = None, 0
    for wid in ids:
        info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
        width = height = 0
        for line in info.splitlines():
            line = line.strip()
            if line.startswith("Width:"):
                width = int(line.split()[1])
            elif line.startswith("Height:"):
                height = int(line.split()[1])
        if width * height > best_area:
            best, best_area = wid, width * height
    return best if best_area >= 200 * 200 else None


def grab(wid):
    shot = subprocess.run(["import", "-silent", "-window", wid, "-depth", "8", "rgb:-"], capture_output=True)
    return shot.stdout if shot.returncode == 0 else None


def similarity(a, b):
    if not a or not b or len(a) != len(b):
        return 0.0
    same = sum(1 for x, y in zip(a[::7], b[::7]) if x == y)
    return same / len(a[::7])


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    limit = float(sys.argv[1])
    command = sys.argv[2:]
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    mapped = None
    wid = None
    frames = []
    try:
        while time.monotonic() - start < limit:
            if wid is None:
                wid = visible_window(child.pid)
                if wid is None:
                    time.sleep(0.005)
                    continue
                mapped = time.monotonic() - start
            picture = grab(wid)
            now = time.monotonic() - start
            if picture is None:
                continue
            # A blinking caret is no change.
            if not frames or similarity(frames[-1][1], picture) < 0.998:
                last_change = now
            frames.append((now, picture))
            if len(frames) > 3 and now - last_change > 1.5:
                break
        # For a look at what was measured: WINDOW_TEXT_TIMER_PNG=path.png.
        if wid is not None and os.environ.get("WINDOW_TEXT_TIMER_PNG"):
            subprocess.run(["import", "-silent", "-window", wid, os.environ["WINDOW_TEXT_TIMER_PNG"]])
    finally:
        try:
            os.killpg(child.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        child.wait()
    if mapped is None or not frames:
        print("mapped_ms=none text_ms=none frames=0")
        return 1
    final = frames[-1][1]
    text = next(t for t, p in frames if similarity(p, final) >= 0.99)
    print("mapped_ms=%d text_ms=%d frames=%d" % (mapped * 1000, text * 1000, len(frames)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
