#!/usr/bin/env python3
"""The "run" task's server while browsers take a big file slowly: the time a
small request takes without and with the slow readers, and the server's
resident memory. Each program named runs the same steps, side by side:

  1. a one-document project is run (quillory --publisher-cli clean run);
     a file of SIZE MiB and a small file are put into its output folder;
  2. SAMPLES small requests, each on a new connection: their median and
     longest time;
  3. CLIENTS connections ask for the big file and take 16 KiB of it every
     10 ms (a 64 KiB receive buffer each); once each has some of it, the
     small requests again;
  4. the server's resident memory before the readers, at the end, and its
     peak (VmHWM) over the whole run.

    bench/slowclients_bench.py [-s SIZE_MIB] [-c CLIENTS] [-n SAMPLES] [BINARY ...]

BINARY defaults to build-release/bin/quillory. Give an earlier build beside
the current one to compare them. A build with the address checks runs with
its quarantine off, so that its memory shows what the program holds.
Not part of the test suite; it asserts nothing.
"""

import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOKEN = "slowclients-bench"


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def small_request(base):
    start = time.monotonic()
    with urllib.request.urlopen(base + "/small.txt", timeout=300) as reply:
        body = reply.read()
    elapsed = time.monotonic() - start
    if body != b"small answer":
        raise RuntimeError("wrong small answer")
    return elapsed


def latencies(base, samples):
    times = [small_request(base) for _ in range(samples)]
    return statistics.median(times), max(times)


class SlowReaders:
    def __init__(self, port, count):
        self.received = [0] * count
        self.sockets = []
        for _ in range(count):
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
            sock.connect(("127.0.0.1", port))
            sock.sendall(b"GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port)
            sock.setblocking(False)
            self.sockets.append(sock)
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            for i, sock in enumerate(self.sockets):
                try:
                    self.received[i] += len(sock.recv(16 * 1024))
                except BlockingIOError:
                    pass
                except OSError:
                    pass
            time.sleep(0.01)

    def close(self):
        self.running = False
        self.thread.join()
        for sock in self.sockets:
            sock.close()


def bench(binary, size_mib, clients, samples):
    work = tempfile.mkdtemp(prefix="slowclients-")
    server = None
    try:
        env = dict(os.environ)
        home = os.path.join(work, "home")
        os.makedirs(home)
        env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                   XDG_CACHE_HOME=home + "/.cache", QUILLORY_RUN_TOKEN=TOKEN,
                   ASAN_OPTIONS="quarantine_size_mb=0:detect_leaks=0")
        project = os.path.join(work, "project")
        output = os.path.join(work, "out")
        os.makedirs(project)
        with open(os.path.join(project, "a.md"), "w") as doc:
            doc.write("# Alpha\n\nOne document.\n")
        log = open(os.path.join(work, "run.log"), "w+")
        server = subprocess.Popen([binary, "--publisher-cli", "clean", "run", "-p", project, "-o", output],
                                  stdout=log, stderr=subprocess.STDOUT, env=env)
        base = None
        for _ in range(1200):
            log.seek(0)
            found = re.findall(r'"done":true,"message":"(http:[^"]*)"', log.read())
            if found:
                base = found[-1]
                break
            if server.poll() is not None:
                break
            time.sleep(0.1)
        if not base:
            log.seek(0)
            raise RuntimeError("the server did not start:\n" + log.read()[-2000:])
        port = int(base.rsplit(":", 1)[1])
        block = bytes(range(256)) * 4096
        with open(os.path.join(output, "big.bin"), "wb") as big:
            for _ in range(size_mib):
                big.write(block)
        with open(os.path.join(output, "small.txt"), "wb") as small:
            small.write(b"small answer")

        small_request(base)  # warm up
        quiet = latencies(base, samples)
        rss_before = status_kib(server.pid, "VmRSS")
        readers = SlowReaders(port, clients)
        deadline = time.monotonic() + 60
        while min(readers.received) < 256 * 1024 and time.monotonic() < deadline:
            time.sleep(0.05)
        busy = latencies(base, samples)
        rss_busy = status_kib(server.pid, "VmRSS")
        taken = sum(readers.received)
        readers.close()
        peak = status_kib(server.pid, "VmHWM")
        try:
            urllib.request.urlopen(urllib.request.Request(base + "/__api__/quit", headers={"X-Quillory-Token": TOKEN}),
                                   timeout=30).read()
        except OSError:
            pass
        server.wait(timeout=60)
        return {"quiet": quiet, "busy": busy, "rss_before": rss_before, "rss_busy": rss_busy, "peak": peak,
                "taken": taken}
    finally:
        if server and server.poll() is None:
            server.kill()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-s", "--size", type=int, default=20, help="size of the big file in MiB (default 20)")
    parser.add_argument("-c", "--clients", type=int, default=20, help="slow readers (default 20)")
    parser.add_argument("-n", "--samples", type=int, default=20, help="small requests per side (default 20)")
    parser.add_argument("binaries", nargs="*")
    args = parser.parse_args()
    binaries = args.binaries or [os.path.join(ROOT, "build-release", "bin", "quillory")]
    print("big file %d MiB, %d slow readers, %d small requests per side" % (args.size, args.clients, args.samples))
    header = "%-40s %12s %12s %8s %11s %11s %11s" % ("program", "small quiet", "small busy", "ratio",
                                                      "RSS before", "RSS busy", "peak RSS")
    rows = []
    for binary in binaries:
        result = bench(binary, args.size, args.clients, args.samples)
        rows.append("%-40s %9.2f ms %9.2f ms %8.1f %8d KiB %8d KiB %8d KiB" % (
            binary[-40:], result["quiet"][0] * 1000, result["busy"][0] * 1000,
            result["busy"][0] / result["quiet"][0], result["rss_before"], result["rss_busy"], result["peak"]))
        rows.append("%-40s longest: %.2f ms quiet, %.2f ms busy; the readers took %d KiB" % (
            "", result["quiet"][1] * 1000, result["busy"][1] * 1000, result["taken"] // 1024))
    print(header)
    for row in rows:
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
