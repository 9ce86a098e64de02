#!/usr/bin/env python3
"""Runs a command and writes its wall time and resource use to a file, in
lines like those of "/usr/bin/time -v", to the microsecond (GNU time rounds
CPU time to hundredths of a second, too coarse for a small export). The wall
time is taken around the command alone, not the start of this script.

    rusage.py OUTPUT_FILE COMMAND [ARG...]

The exit status is the command's.
"""

import os
import subprocess
import sys
import time


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    output, command = sys.argv[1], sys.argv[2:]
    start = time.monotonic()
    child = subprocess.Popen(command)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    with open(output, "w") as report:
        report.write("\tWall time (seconds): %.6f\n" % wall)
        report.write("\tUser time (seconds): %.6f\n" % usage.ru_utime)
        report.write("\tSystem time (seconds): %.6f\n" % usage.ru_stime)
        report.write("\tMaximum resident set size (kbytes): %d\n" % usage.ru_maxrss)
    return os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else status >> 8


if __name__ == "__main__":
    sys.exit(main())
