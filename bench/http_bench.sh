#!/usr/bin/env bash
# Throughput of the local HTTP server core against nginx, side by side in one
# run: wrk with 50 connections for 10 s against each, both serving the same
# small page on 127.0.0.1 (our server on its single thread, nginx with one
# worker process from a temporary configuration on another port).
#
#   bench/http_bench.sh [-d SECONDS] [-c CONNECTIONS] [-b BUILD_DIR] [-s PAGE_BYTES]
#
#   -d  duration of each wrk run (default 10)
#   -c  connections (default 50)
#   -b  build folder holding bin/http_bench_server (default build-release,
#       built as a Release build when missing)
#   -s  size of the page in bytes (default 1024)
#
# Prints the request rate of each side and the ratio ours/nginx; the goal is
# at least 0.5. Not part of the test suite.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DURATION=10
CONNECTIONS=50
BUILD=""
SIZE=1024
usage() { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; }
while getopts "d:c:b:s:h" opt; do
  case "$opt" in
    d) DURATION="$OPTARG" ;;
    c) CONNECTIONS="$OPTARG" ;;
    b) BUILD="$OPTARG" ;;
    s) SIZE="$OPTARG" ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

# Bench-only tools from Debian.
install_tools() {
  local missing=()
  command -v wrk >/dev/null 2>&1 || missing+=(wrk)
  command -v curl >/dev/null 2>&1 || missing+=(curl)
  command -v nginx >/dev/null 2>&1 || [ -x /usr/sbin/nginx ] || missing+=(nginx-light)
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
install_tools
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"

if [ -z "$BUILD" ]; then
  BUILD="$ROOT/build-release"
  if [ ! -x "$BUILD/bin/http_bench_server" ]; then
    bash "$ROOT/scripts/install-deps.sh"
    [ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$BUILD" --target http_bench_server
  fi
fi
SERVER="$BUILD/bin/http_bench_server"
[ -x "$SERVER" ] || { echo "http_bench: $SERVER is missing" >&2; exit 1; }

WORK="$(mktemp -d)"
chmod 755 "$WORK" # nginx workers may run as another user
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -f "$WORK/nginx.pid" ] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

mkdir -p "$WORK/www" "$WORK/nginx"
python3 - "$WORK/www/index.html" "$SIZE" <<'PY'
import sys
size = int(sys.argv[2])
head = "<!DOCTYPE html><html><head><title>Bench</title></head><body><p>"
tail = "</p></body></html>\n"
body = ("lorem ipsum " * (size // 12 + 1))[: max(0, size - len(head) - len(tail))]
open(sys.argv[1], "w").write(head + body + tail)
PY

OUR_PORT="$(free_port)"
NGINX_PORT="$(free_port)"
cat > "$WORK/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/nginx/error.log;
daemon on;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  keepalive_requests 1000000;
  open_file_cache max=100;
  types { text/html html; }
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/www;
  }
}
CONF

"$SERVER" "$OUR_PORT" "$WORK/www/index.html" > "$WORK/server.out" 2>&1 &
PIDS+=($!)
"$NGINX" -c "$WORK/nginx/nginx.conf" -p "$WORK/nginx" -e "$WORK/nginx/error.log"
for _ in $(seq 50); do
  grep -q listening "$WORK/server.out" 2>/dev/null && [ -f "$WORK/nginx.pid" ] && break
  sleep 0.1
done

# Both answer the same bytes?
curl -sf "http://127.0.0.1:$OUR_PORT/index.html" -o "$WORK/ours.html" \
  || { echo "http_bench: our server does not answer" >&2; cat "$WORK/server.out" >&2; exit 1; }
curl -sf "http://127.0.0.1:$NGINX_PORT/index.html" -o "$WORK/nginx.html" \
  || { echo "http_bench: nginx does not answer" >&2; cat "$WORK/nginx/error.log" >&2; exit 1; }
cmp -s "$WORK/ours.html" "$WORK/nginx.html" || { echo "http_bench: the two servers answer different pages" >&2; exit 1; }

rate() { # url -> requests per second
  wrk -t2 -c"$CONNECTIONS" -d"${DURATION}s" "$1" | tee "$WORK/wrk.out" >&2
  if grep -q "Non-2xx\|Socket errors" "$WORK/wrk.out"; then echo "http_bench: errors in the run above" >&2; fi
  awk '/Requests\/sec/ {print $2}' "$WORK/wrk.out"
}

echo "== quillory server core (one thread), port $OUR_PORT" >&2
OURS="$(rate "http://127.0.0.1:$OUR_PORT/index.html")"
echo "== nginx (one worker), port $NGINX_PORT" >&2
NGX="$(rate "http://127.0.0.1:$NGINX_PORT/index.html")"

printf '\n%-28s %12s\n' "server" "requests/s"
printf '%-28s %12.0f\n' "quillory (1 thread)" "$OURS"
printf '%-28s %12.0f\n' "nginx (1 worker)" "$NGX"
printf '%-28s %12.2f   (goal: at least 0.50)\n' "ratio quillory/nginx" "$(awk -v a="$OURS" -v b="$NGX" 'BEGIN {print a / b}')"
