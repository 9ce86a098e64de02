#!/usr/bin/env python3
"""Upload throughput of "quillory --publisher-cli publish" against the local
stand-in of the hosting service, side by side with a plain Python client that
sends the same files over eight threads to another fresh stand-in.

    python3 bench/upload_bench.py [--files 1000] [--size-kb 20] [--binary build-release/bin/quillory]

Prints, for each side, the time from the upload list to the last upload
answered, files and megabytes per second, and the highest number of uploads
the stand-in served at the same time; then the time ratio quillory/python.
"""

import argparse
import concurrent.futures
import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STANDIN = os.path.join(ROOT, "tools", "hosting-standin", "hosting_standin.py")
SITE = "bench.quillory.site"


def start_standin(data, key, extra=()):
    process = subprocess.Popen([sys.executable, STANDIN, "--data", data, "--key", key, "--issuer", "bench"] + list(extra),
                               stdout=subprocess.PIPE, text=True)
    ready = json.loads(process.stdout.readline())
    return process, ready


def stop(process):
    process.terminate()
    process.wait(10)


def make_project(folder, files, size):
    os.makedirs(os.path.join(folder, "files"))
    with open(os.path.join(folder, "index.md"), "w") as out:
        out.write("# Bench\n\nFiles to upload.\n")
    for i in range(files):
        with open(os.path.join(folder, "files", "file-%04d.bin" % i), "wb") as out:
            out.write(os.urandom(size))


def quillory_side(binary, work, key, public_key, project):
    home = os.path.join(work, "home")
    config = os.path.join(home, ".config", "Quillory")
    os.makedirs(config, exist_ok=True)
    standin, ready = start_standin(os.path.join(work, "service-quillory"), key)
    try:
        with open(public_key) as source:
            pem = source.read().replace("\n", "\\n")
        with open(os.path.join(config, "Quillory.conf"), "w") as out:
            out.write('IDTK=%s\n\n[hosting]\nwebsiteBaseUrl=%s\nstorageUrlPrefix=%s\ntokenIssuer=bench\n'
                      'tokenPublicKey="%s"\n' % (ready["token"], ready["api"], ready["storage"], pem))
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(home, "no-bus"), QT_QPA_PLATFORM="offscreen")
        process = subprocess.Popen([binary, "--publisher-cli", "clean", "publish", "-p", project,
                                    "-o", os.path.join(work, "output"), "-b", SITE],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True, env=env)
        start = end = None
        count = 0
        for line in process.stdout:
            try:
                message = json.loads(line).get("message", "")
            except ValueError:
                continue
            if message == "Calculating changes...":
                start = time.monotonic()
            elif message.startswith("Uploading files..."):
                end = time.monotonic()
                count += 1
        if process.wait() != 0 or start is None or end is None:
            raise SystemExit("quillory publish failed")
        with open(os.path.join(work, "service-quillory", "stats.json")) as source:
            stats = json.load(source)
        return end - start, count, stats["maxParallelUploads"], os.path.join(work, "output")
    finally:
        stop(standin)


def python_side(work, key, output):
    standin, ready = start_standin(os.path.join(work, "service-python"), key)
    try:
        files = {}
        for folder, _, names in os.walk(output):
            for name in names:
                full = os.path.join(folder, name)
                files[os.path.relpath(full, output)] = full
        api = urllib.parse.urlsplit(ready["api"])
        connection = http.client.HTTPConnection(api.hostname, api.port)
        body = json.dumps({"subdomain": SITE, "files": {path: "" for path in files}})
        connection.request("POST", "/__api__/v1/prepare_publish", body, {"idToken": ready["token"]})
        urls = json.loads(connection.getresponse().read())["upload_urls"]
        start = time.monotonic()

        def put(item):
            path, url = item
            target = urllib.parse.urlsplit(url)
            client = http.client.HTTPConnection(target.hostname, target.port)
            with open(files[path], "rb") as source:
                client.request("PUT", target.path + "?" + target.query, source.read())
            status = client.getresponse().status
            client.close()
            return status

        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            statuses = list(pool.map(put, sorted(urls.items())))
        elapsed = time.monotonic() - start
        if any(status != 200 for status in statuses):
            raise SystemExit("python uploads failed")
        with open(os.path.join(work, "service-python", "stats.json")) as source:
            stats = json.load(source)
        return elapsed, len(urls), stats["maxParallelUploads"]
    finally:
        stop(standin)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--size-kb", type=int, default=20)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build-release", "bin", "quillory"))
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args()
    if not os.path.exists(options.binary):
        raise SystemExit("no program at %s (build it first, or pass --binary)" % options.binary)

    work = tempfile.mkdtemp(prefix="upload-bench-")
    try:
        key = os.path.join(work, "key.pem")
        public_key = os.path.join(work, "key.pub")
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key],
                       check=True, capture_output=True)
        subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-out", public_key], check=True, capture_output=True)
        project = os.path.join(work, "project")
        make_project(project, options.files, options.size_kb * 1024)

        ours, count, ours_parallel, output = quillory_side(options.binary, work, key, public_key, project)
        theirs, their_count, their_parallel = python_side(work, key, output)
        size_mb = sum(os.path.getsize(os.path.join(folder, name))
                      for folder, _, names in os.walk(output) for name in names) / 1e6
        print("%d files, %.1f MB in the site" % (count, size_mb))
        print("%-22s %9s %10s %8s %14s" % ("side", "seconds", "files/s", "MB/s", "max parallel"))
        for name, seconds, files, parallel in (("quillory publish", ours, count, ours_parallel),
                                               ("python, 8 threads", theirs, their_count, their_parallel)):
            print("%-22s %9.2f %10.0f %8.1f %14d" % (name, seconds, files / seconds, size_mb / seconds, parallel))
        print("time ratio quillory/python: %.2f" % (ours / theirs))
    finally:
        if options.keep:
            print("kept", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
