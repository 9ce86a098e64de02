#!/usr/bin/env python3
"""A local stand-in of the hosting service, for tests and for trying "publish"
on one machine. Standard library only; listens on 127.0.0.1.

It answers the calls the publisher makes:
  GET  /console                              the browser login page (logs in at once)
  GET  /__api__/v1/login_status/<login id>   204 until the login "finishes", then {"id_token": ...}
  GET  /__api__/v1/refresh_tokens            {"id_token": ...}
  POST /__api__/v1/prepare_publish           {"upload_urls": {path: signed storage address}} for changed files
  PUT  /storage/<site>/<path>?expires=&signature=   stores the bytes
  GET  /__api__/v1/upload_complete/<site>    records the publication
  POST /__api__/v1/feedback                  unscrambles and records a feedback report

What it received is kept under --data: the sites in "sites/<site>/", one JSON
line per call in "journal.jsonl" and counters in "stats.json" (uploads, the
highest number of uploads it served at the same time, "upload_complete" calls).
"POST /__standin__/configure" with {"args": [...]} takes new behaviour options
(--fail, --stall, ...) and empties what it kept, so one stand-in can serve many
cases. On start it prints one JSON line with its API base address, its storage prefix
and, when it has one, the login token it hands out.
"""

import argparse
import base64
import gzip
import hashlib
import hmac
import json
import os
import secrets
import shutil
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CALLS = ("login_status", "refresh_tokens", "prepare_publish", "upload", "upload_complete", "feedback",
         "verify_domains")


# --- RS256 tokens signed with a PEM private key (PKCS#8 or PKCS#1), pure Python.

def _der_read(data, pos):
    tag = data[pos]
    length = data[pos + 1]
    pos += 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[pos:pos + count], "big")
        pos += count
    return tag, data[pos:pos + length], pos + length


def _der_sequence(data):
    items, pos = [], 0
    while pos < len(data):
        tag, value, pos = _der_read(data, pos)
        items.append((tag, value))
    return items


def load_rsa_private_key(path):
    text = open(path, "r", encoding="ascii").read()
    body = "".join(line for line in text.splitlines() if line and not line.startswith("-----"))
    der = base64.b64decode(body)
    _, outer, _ = _der_read(der, 0)
    items = _der_sequence(outer)
    if len(items) == 3 and items[1][0] == 0x30:  # PKCS#8: version, algorithm, key
        _, rsa, _ = _der_read(items[2][1], 0)
        items = _der_sequence(rsa)
    numbers = [int.from_bytes(value, "big") for tag, value in items if tag == 0x02]
    return numbers[1], numbers[3]  # modulus, private exponent


def _b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def sign_token(key, issuer, subject):
    modulus, private_exponent = key
    now = int(time.time())
    header = _b64url(json.dumps({"alg": "RS256", "typ": "JWT"}).encode())
    payload = _b64url(json.dumps({"iss": issuer, "sub": subject, "iat": now, "exp": now + 3600,
                                  "ftn": "Local", "ltn": "Writer"}).encode())
    signing_input = (header + "." + payload).encode("ascii")
    digest_info = bytes.fromhex("3031300d060960864801650304020105000420") + hashlib.sha256(signing_input).digest()
    size = (modulus.bit_length() + 7) // 8
    padded = b"\x00\x01" + b"\xff" * (size - len(digest_info) - 3) + b"\x00" + digest_info
    signature = pow(int.from_bytes(padded, "big"), private_exponent, modulus).to_bytes(size, "big")
    return header + "." + payload + "." + _b64url(signature)


# --- Feedback reports: Base64 of a compact JSON object, placed in a square
# of characters in spiral order, and the result again in diagonal order.

def _square_side(length):
    side = 0
    while side * side < length:
        side += 1
    if side * side != length:
        raise ValueError("not a square: %d" % length)
    return side


def spiral_order(n):
    """Flat cell indices of a clockwise spiral out from the centre, starting to the right."""
    if n == 0:
        return []
    steps = ((0, 1), (1, 0), (0, -1), (-1, 0))
    taken = bytearray(n * n)
    row = column = (n + 1) // 2 - 1
    direction = 0
    order = [row * n + column]
    taken[row * n + column] = 1

    def free(r, c):
        return 0 <= r < n and 0 <= c < n and not taken[r * n + c]

    for _ in range(n * n - 1):
        if not free(row + steps[direction][0], column + steps[direction][1]):
            direction = (direction - 1) % 4
        row += steps[direction][0]
        column += steps[direction][1]
        order.append(row * n + column)
        taken[row * n + column] = 1
        direction = (direction + 1) % 4
    return order


def diagonal_order(n):
    """Flat cell indices of the anti-diagonals, each from bottom-left to top-right."""
    order = []
    starts = [(i, 0) for i in range(n)] + [(n - 1, i) for i in range(1, n)]
    for row, column in starts:
        while row >= 0 and column < n:
            order.append(row * n + column)
            row -= 1
            column += 1
    return order


def unscramble(text, order_of):
    order = order_of(_square_side(len(text)))
    return "".join(text[cell] for cell in order)


def decode_feedback(body):
    padded = unscramble(unscramble(body.decode("ascii"), diagonal_order), spiral_order)
    # The filler holds letters and digits only: the last "#" starts it.
    if "#" in padded:
        padded = padded[:padded.rindex("#")]
    return json.loads(base64.b64decode(padded, validate=True).decode("utf-8"))


# --- The service.

class Service:
    def __init__(self, options):
        self.options = options
        self.data = os.path.abspath(options.data)
        self.sites = os.path.join(self.data, "sites")
        os.makedirs(self.sites, exist_ok=True)
        self.secret = secrets.token_bytes(32)
        self.lock = threading.Lock()
        self.uploads_now = 0
        self.key = load_rsa_private_key(options.key) if options.key else None
        self.stopping = threading.Event()
        self.api_base = ""
        self.storage_base = ""
        self.configure(options)

    def configure(self, options):
        """Takes the behaviour options (failures, stalls, replies) and starts
        afresh: counters, journal and stored sites are emptied."""
        # Stalled calls of the cases before are let go.
        self.stopping.set()
        self.stopping = threading.Event()
        with self.lock:
            for name in ("fail", "stall", "extra_upload", "upload_base", "prepare_reply", "login_after",
                         "upload_delay_ms", "login_token", "taken_host", "used_domain", "connected_domain",
                         "ssl_domain"):
                setattr(self.options, name, getattr(options, name))
            self.calls = {call: 0 for call in CALLS}
            self.stats = {"uploads": 0, "maxParallelUploads": 0, "uploadComplete": 0, "prepare": 0}
            self.failures = {}
            for rule in options.fail:
                parts = rule.split(":")
                self.failures[parts[0]] = (int(parts[1]) if len(parts) > 1 else 500,
                                           int(parts[2]) if len(parts) > 2 else -1)
            self.stalls = {}
            for rule in options.stall:
                parts = rule.split(":")
                self.stalls[parts[0]] = int(parts[1]) if len(parts) > 1 else -1
            shutil.rmtree(self.sites, ignore_errors=True)
            os.makedirs(self.sites, exist_ok=True)
            journal = os.path.join(self.data, "journal.jsonl")
            if os.path.exists(journal):
                os.remove(journal)
        self.write_stats()

    def token(self):
        if self.options.token:
            return self.options.token
        if self.key:
            return sign_token(self.key, self.options.issuer, self.options.email)
        return ""

    def authorised(self, headers):
        given = headers.get("idToken", "")
        if self.options.token:
            return hmac.compare_digest(given, self.options.token)
        return bool(given)

    def count(self, call):
        """Counts the call; returns (status to fail with or 0, whether to stall)."""
        with self.lock:
            self.calls[call] += 1
            number = self.calls[call]
        stall = self.stalls.get(call)
        if stall is not None and (stall < 0 or number <= stall):
            return 0, True
        failure = self.failures.get(call)
        if failure and (failure[1] < 0 or number <= failure[1]):
            return failure[0], False
        return 0, False

    def journal(self, entry):
        entry["time"] = time.time()
        with self.lock:
            with open(os.path.join(self.data, "journal.jsonl"), "a", encoding="utf-8") as out:
                out.write(json.dumps(entry) + "\n")

    def write_stats(self):
        with self.lock:
            text = json.dumps(self.stats)
            temporary = os.path.join(self.data, "stats.json.tmp")
            with open(temporary, "w", encoding="utf-8") as out:
                out.write(text)
            os.replace(temporary, os.path.join(self.data, "stats.json"))

    def site_file(self, site, path):
        """The stored copy of a site file, or None when the names leave the data folder."""
        parts = [site] + path.split("/")
        if any(part in ("", ".", "..") or "\\" in part or "\0" in part for part in parts):
            return None
        full = os.path.normpath(os.path.join(self.sites, *parts))
        return full if full.startswith(self.sites + os.sep) else None

    def signature(self, site, path, expires):
        message = ("%s\n%s\n%s" % (site, path, expires)).encode("utf-8")
        return hmac.new(self.secret, message, hashlib.sha256).hexdigest()

    def upload_url(self, site, path):
        expires = str(int(time.time()) + 3600)
        base = self.options.upload_base or self.storage_base
        quoted = urllib.parse.quote(site, safe="") + "/" + urllib.parse.quote(path, safe="/")
        query = urllib.parse.urlencode({"expires": expires, "signature": self.signature(site, path, expires)})
        return base + "/" + quoted + "?" + query


def md5_of(path):
    digest = hashlib.md5()
    with open(path, "rb") as source:
        for chunk in iter(lambda: source.read(65536), b""):
            digest.update(chunk)
    return digest.hexdigest()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = None
    parser = None

    def log_message(self, format, *args):  # quiet: the journal keeps what matters
        pass

    def reply(self, status, body=b"", content_type="application/json"):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def stall(self):
        self.read_body()
        self.close_connection = True
        self.service.stopping.wait()

    def start(self, call):
        status, stall = self.service.count(call)
        if stall:
            self.service.journal({"call": call, "stalled": True})
            self.stall()
            return False
        if status:
            self.read_body()
            self.service.journal({"call": call, "status": status})
            self.reply(status, {"status": {"success": False, "error_message": "Invalid request"}})
            return False
        return True

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        if path.startswith("/__api__/v1/login_status/"):
            if not self.start("login_status"):
                return
            number = self.service.calls["login_status"]
            if number <= self.service.options.login_after:
                self.service.journal({"call": "login_status", "status": 204})
                self.reply(204)
            else:
                self.service.journal({"call": "login_status", "status": 200})
                self.reply(200, {"id_token": self.service.options.login_token or self.service.token()})
        elif path == "/__api__/v1/refresh_tokens":
            if not self.start("refresh_tokens"):
                return
            if not self.service.authorised(self.headers):
                self.reply(401, {"status": {"success": False, "error_message": "Unauthorized"}})
                return
            self.reply(200, {"id_token": self.service.token()})
        elif path.startswith("/__api__/v1/upload_complete/"):
            if not self.start("upload_complete"):
                return
            site = urllib.parse.unquote(path[len("/__api__/v1/upload_complete/"):])
            if not self.service.authorised(self.headers):
                self.service.journal({"call": "upload_complete", "status": 401})
                self.reply(401, {"status": {"success": False, "error_message": "Unauthorized"}})
                return
            with self.service.lock:
                self.service.stats["uploadComplete"] += 1
            self.service.write_stats()
            self.service.journal({"call": "upload_complete", "site": site, "status": 200})
            self.reply(200, {"status": {"success": True, "error_message": ""}})
        elif path == "/console" or path.startswith("/console/"):
            self.reply(200, b"<!DOCTYPE html><title>Stand-in login</title>"
                       b"<p>Logged in to the local stand-in of the hosting service.</p>", "text/html")
        else:
            self.reply(404, {"status": {"success": False, "error_message": "Invalid request"}})

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/__standin__/configure":
            # {"args": [...]}: the behaviour options of the command line, for
            # a caller that runs one stand-in for many cases.
            try:
                args = json.loads(self.read_body().decode("utf-8"))["args"]
                options = self.parser.parse_args(["--data", self.service.options.data] + list(args))
            except (ValueError, KeyError, TypeError, SystemExit):
                self.reply(400, {"status": {"success": False, "error_message": "Invalid request"}})
                return
            self.service.configure(options)
            self.reply(200, {"status": {"success": True, "error_message": ""}})
            return
        if path == "/__api__/v1/feedback":
            self.feedback()
            return
        if path == "/__api__/v1/verify_domains":
            self.verify_domains()
            return
        if path != "/__api__/v1/prepare_publish":
            self.read_body()
            self.reply(404, {"status": {"success": False, "error_message": "Invalid request"}})
            return
        if not self.start("prepare_publish"):
            return
        body = self.read_body()
        if not self.service.authorised(self.headers):
            self.service.journal({"call": "prepare_publish", "status": 401})
            self.reply(401, {"status": {"success": False, "error_message": "Unauthorized"}})
            return
        options = self.service.options
        if options.prepare_reply is not None:
            self.service.journal({"call": "prepare_publish", "status": 200, "raw": True})
            self.reply(200, options.prepare_reply.encode("utf-8"), "text/plain")
            return
        try:
            request = json.loads(body.decode("utf-8"))
            files = request["files"]
            site = request["subdomain"]
        except (ValueError, KeyError, TypeError):
            self.reply(400, {"status": {"success": False, "error_message": "Invalid request"}})
            return
        upload_urls = {}
        for relative, digest in sorted(files.items()):
            stored = self.service.site_file(site, relative)
            if stored is None:
                continue
            if os.path.isfile(stored) and md5_of(stored) == digest:
                continue
            upload_urls[relative] = self.service.upload_url(site, relative)
        for extra in options.extra_upload:
            upload_urls[extra] = self.service.upload_url(site, "extra/" + hashlib.md5(extra.encode()).hexdigest())
        with self.service.lock:
            self.service.stats["prepare"] += 1
        self.service.write_stats()
        self.service.journal({"call": "prepare_publish", "status": 200, "site": site,
                              "files": len(files), "requested": len(upload_urls)})
        self.reply(200, {
            "status": {"success": True, "error_message": ""},
            "app_uuid": request.get("app_uuid", ""),
            "subdomain": site,
            "custom_domain": request.get("custom_domain", ""),
            "version_label": request.get("version_label", ""),
            "version_value": str(int(time.time())),
            "upload_urls": upload_urls,
        })

    def verify_domains(self):
        """Answers whether a site host name is free and how a custom domain
        stands: the --taken-host names are not free; --used-domain names belong to someone else; --connected-domain
        and --ssl-domain ones point here already."""
        if not self.start("verify_domains"):
            return
        body = self.read_body()
        if not self.service.authorised(self.headers):
            self.service.journal({"call": "verify_domains", "status": 401})
            self.reply(401, {"status": {"success": False, "error_message": "Unauthorized"}})
            return
        try:
            request = json.loads(body.decode("utf-8"))
            host = request["subdomain"]
            custom = request.get("custom_domain", "")
        except (ValueError, KeyError, TypeError):
            self.reply(400, {"status": {"success": False, "error_message": "Invalid request"}})
            return
        options = self.service.options
        subdomain_valid = host != "" and host not in options.taken_host
        custom_valid = custom != "" and custom not in options.used_domain
        connected = custom_valid and (custom in options.connected_domain or custom in options.ssl_domain)
        self.service.journal({"call": "verify_domains", "status": 200, "subdomain": host, "customDomain": custom,
                              "body": body.decode("utf-8")})
        self.reply(200, {
            "status": {"success": True, "error_message": ""},
            "app_uuid": request.get("app_uuid", ""),
            "subdomain": host,
            "custom_domain": custom,
            "subdomain_cloud_valid": subdomain_valid,
            "custom_domain_cloud_valid": custom_valid,
            "custom_domain_connected": connected,
            "custom_domain_ssl_enabled": connected and custom in options.ssl_domain,
        })

    def feedback(self):
        if not self.start("feedback"):
            return
        body = self.read_body()
        given = self.headers.get("idToken", "")
        expected = self.service.token()
        entry = {"call": "feedback", "size": len(body),
                 "tokenHeader": "none" if not given else (
                     "valid" if expected and hmac.compare_digest(given, expected) else "other"),
                 "tokenInBody": bool(expected) and expected.encode("ascii", "ignore") in body}
        try:
            report = decode_feedback(body)
            if not isinstance(report, dict):
                raise ValueError("not an object")
        except (ValueError, UnicodeDecodeError) as error:
            entry.update({"status": 400, "error": str(error)})
            self.service.journal(entry)
            self.reply(400, {"status": {"success": False, "error_message": "Invalid report"}})
            return
        log = report.pop("log_compressed", None)
        if log is not None:
            data = gzip.decompress(base64.b64decode(log, validate=True))
            entry["logSize"] = len(data)
            entry["logMd5"] = hashlib.md5(data).hexdigest()
        # The report's text, log aside, and whether its token (if any) matches.
        entry["report"] = report
        entry["tokenInReport"] = bool(expected) and expected in json.dumps(report)
        entry["status"] = 200
        with open(os.path.join(self.service.data, "feedback_body.txt"), "wb") as out:
            out.write(body)
        self.service.journal(entry)
        self.reply(200, {"status": {"success": True, "error_message": ""}})

    def do_PUT(self):
        service = self.service
        url = urllib.parse.urlsplit(self.path)
        if not url.path.startswith("/storage/"):
            self.read_body()
            self.reply(404)
            return
        with service.lock:
            service.uploads_now += 1
            service.stats["maxParallelUploads"] = max(service.stats["maxParallelUploads"], service.uploads_now)
        try:
            self.put(url)
        finally:
            with service.lock:
                service.uploads_now -= 1
            service.write_stats()

    def put(self, url):
        service = self.service
        # Give the other uploads time to arrive, as a remote store would.
        if service.options.upload_delay_ms > 0:
            time.sleep(service.options.upload_delay_ms / 1000.0)
        if not self.start("upload"):
            return
        body = self.read_body()
        site, _, relative = url.path[len("/storage/"):].partition("/")
        site = urllib.parse.unquote(site)
        relative = urllib.parse.unquote(relative)
        query = urllib.parse.parse_qs(url.query)
        expires = query.get("expires", [""])[0]
        signature = query.get("signature", [""])[0]
        expected = service.signature(site, relative, expires)
        if not hmac.compare_digest(signature, expected) or not expires.isdigit() or int(expires) < time.time():
            service.journal({"call": "upload", "status": 403})
            self.reply(403, b"signature does not match", "text/plain")
            return
        # "--fail upload/PATH:STATUS" refuses that one file every time.
        failure = service.failures.get("upload/" + relative)
        if failure:
            service.journal({"call": "upload", "status": failure[0], "site": site, "path": relative})
            self.reply(failure[0], b"refused", "text/plain")
            return
        stored = service.site_file(site, relative)
        if stored is None:
            self.reply(400, b"bad path", "text/plain")
            return
        os.makedirs(os.path.dirname(stored), exist_ok=True)
        temporary = stored + ".upload-" + secrets.token_hex(4)
        with open(temporary, "wb") as out:
            out.write(body)
        os.replace(temporary, stored)
        with service.lock:
            service.stats["uploads"] += 1
        service.journal({"call": "upload", "status": 200, "site": site, "path": relative,
                         "md5": hashlib.md5(body).hexdigest(), "size": len(body),
                         "contentType": self.headers.get("Content-Type", "")})
        self.reply(200, b"", "text/plain")


def print_settings(service, options):
    public = ""
    if options.public_key:
        public = open(options.public_key, "r", encoding="ascii").read().replace("\n", "\\n")
    lines = ["[hosting]",
             "consoleBaseUrl=" + service.api_base + "/console",
             "websiteBaseUrl=" + service.api_base,
             "storageUrlPrefix=" + service.storage_base]
    if public:
        lines.append("tokenIssuer=" + options.issuer)
        lines.append('tokenPublicKey="' + public + '"')
    sys.stderr.write("Settings for ~/.config/Quillory/Quillory.conf:\n" + "\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description="Local stand-in of the hosting service.")
    parser.add_argument("--data", required=True, help="folder that keeps what the service received")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free port)")
    parser.add_argument("--token", default="", help="the login token it hands out and expects")
    parser.add_argument("--key", default="", help="PEM RSA private key to sign its own login tokens")
    parser.add_argument("--public-key", default="", help="PEM public key of --key, for --print-settings")
    parser.add_argument("--issuer", default="quillory", help="issuer of signed tokens")
    parser.add_argument("--email", default="writer@example.org", help="account of signed tokens")
    parser.add_argument("--login-after", type=int, default=0,
                        help="login-status calls answered 204 before the token is handed out")
    parser.add_argument("--login-token", default="",
                        help="token the finished login hands out instead of the service's own (a refused one)")
    parser.add_argument("--fail", action="append", default=[], metavar="CALL[:STATUS[:TIMES]]",
                        help="answer CALL (%s) with STATUS (500), the first TIMES times (always); "
                             "upload/PATH: the upload of that file, always" % ", ".join(CALLS))
    parser.add_argument("--stall", action="append", default=[], metavar="CALL[:TIMES]",
                        help="never answer CALL, the first TIMES times (always)")
    parser.add_argument("--extra-upload", action="append", default=[], metavar="PATH",
                        help="also ask for PATH in the list of upload addresses")
    parser.add_argument("--upload-base", default="", help="storage address put into upload addresses")
    parser.add_argument("--prepare-reply", default=None, help="raw body of every prepare_publish reply")
    parser.add_argument("--upload-delay-ms", type=int, default=0, help="time each upload takes at least")
    parser.add_argument("--taken-host", action="append", default=[], metavar="HOST",
                        help="site host name that verify_domains reports as taken")
    parser.add_argument("--used-domain", action="append", default=[], metavar="DOMAIN",
                        help="custom domain that verify_domains reports as used by another site")
    parser.add_argument("--connected-domain", action="append", default=[], metavar="DOMAIN",
                        help="custom domain that verify_domains reports as connected, without SSL")
    parser.add_argument("--ssl-domain", action="append", default=[], metavar="DOMAIN",
                        help="custom domain that verify_domains reports as connected with SSL")
    parser.add_argument("--print-settings", action="store_true", help="print the settings that point at it")
    options = parser.parse_args()

    service = Service(options)
    Handler.service = service
    Handler.parser = parser
    server = ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.daemon_threads = True
    port = server.server_address[1]
    service.api_base = "http://127.0.0.1:%d" % port
    service.storage_base = service.api_base + "/storage"
    ready = {"api": service.api_base, "storage": service.storage_base, "port": port}
    if options.key and not options.token:
        # One token for the whole run, so callers can start logged in.
        options.token = service.token()
    if options.token:
        ready["token"] = options.token
    print(json.dumps(ready), flush=True)
    if options.print_settings:
        print_settings(service, options)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        service.stopping.set()
        server.server_close()


if __name__ == "__main__":
    main()
