#!/usr/bin/env bash
# Checks the generated website in a real browser.
#
# Installs what is missing (Debian's chromium, Node.js and npm, and the pinned
# playwright-core from tools/site-check into the build folder), builds Quillory
# and exports the sample project as a website (as scripts/run.sh does), serves
# the export folder on 127.0.0.1 and runs tools/site-check/check-site.mjs:
# home page, a document page, the table of contents, one followed link and one
# search in headless Chromium, with screenshots in <build>/site-check/, then a
# link check over every generated page. Without a FOLDER it also serves a copy
# of the sample with `quillory --publisher-cli clean run`, opens a document's
# page, changes the document on disk and expects the open page to show the
# change without a manual reload (tools/site-check/live-reload.mjs); then it
# changes the home page's banner heading and adds a block through the in-page
# designer's own controls and checks page and project database after a reload
# (tools/site-check/designer.mjs, screenshots designer-*.png), and walks
# through the designer as a new website owner does: paths with blanks, the
# style dialog, blocks per page kind, template changes across pages, the
# toolbar, Escape, the picture dialog and the export without the designer
# (tools/site-check/designer-owner.mjs, screenshots owner-*.png); and a
# document page in a sub-folder, built from the Docs template, on a 390 px
# phone screen (no wider than the screen, opened at its top) and with a
# background picture chosen in the Style dialog, served and exported
# (tools/site-check/subfolder-page.mjs, screenshots subfolder-*.png); and
# checks that no reload drops what the owner types: a second field typed in
# right after the first saved, a document changed on disk during an edit, two
# pages editing different fields and the same field (the second save refused
# and told), and a page left before its field
# (tools/site-check/designer-edits.mjs, screenshots edits-*.png). Last, on a
# second copy served with every designer change held 2 s on the server
# (QUILLORY_RUN_CALL_DELAY_MS), it checks that the designer stores what was
# typed or keeps the page while the server is busy: a page left during a
# save of the same field, a page loaded before the rebuild of its save, the
# Settings and Style dialogs of two pages, a heading shown in capitals, saves
# refused for a stale token or a renamed document, and the conflict message
# with an emoji (tools/site-check/designer-busy.mjs, screenshots busy-*.png);
# and, on a third busy copy, that a page left or older than what is stored
# keeps what was typed or done: a text typed behind an earlier save and a
# link followed, a field saved by another page while typed in, two Template
# dialogs, a block moved from a held page, "Add below" on a block deleted
# and "Replace" on a block replaced elsewhere
# (tools/site-check/designer-held.mjs, screenshots held-*.png); and, on a
# fourth copy with every change held 1.5 s, that typing outlives a page left
# in a race with another page's save, that a dialog holding typing or a
# stopped server keeps the page, that Delete, Move down and Restore removed
# act only on what the page shows, that a script left open in the code
# settings is refused, that a double Move down makes both moves and that the
# same template chosen on two pages is taken; it stops that server itself
# (tools/site-check/designer-kept.mjs, screenshots kept-*.png); and, on a
# fifth copy, that head code holding the text "</head>" keeps the designer on
# every page (a <base> address is refused) and the exported layout script
# running, that a text stored as its tab closed and fixed elsewhere is never
# offered to be saved over the fix, that typing and the Style dialog in a block
# another page replaced are refused with the text kept, and that a text kept
# for one project is not offered when another is served on the same address
# (two more copies it serves itself) (tools/site-check/designer-guarded.mjs,
# screenshots guarded-*.png).
#
#   bash scripts/check-site.sh                  build, export the sample, check it
#   bash scripts/check-site.sh FOLDER           check an export folder as it is,
#                                               without building (the live
#                                               checks are then left out)
#   bash scripts/check-site.sh --project DIR [--page PAGE]
#                                               build, export a copy of the
#                                               project DIR, check it (PAGE:
#                                               the page photographed light and
#                                               dark, desktop and phone)
#
# The fixture project tests/publisher/data/real-documents holds the cases of
# real documentation (section links, code fences, summaries, pictures):
#   bash scripts/check-site.sh --project tests/publisher/data/real-documents --page guide.html
#
# Exits with a non-zero status when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
# The program alone, as the run command builds it.
BUILD_DIR="${QUILLORY_BUILD_DIR:-build-run}"
case "$BUILD_DIR" in
  /*) BUILD_ABS="$BUILD_DIR" ;;
  *) BUILD_ABS="$ROOT/$BUILD_DIR" ;;
esac

fail() {
  echo "check-site: $*" >&2
  exit 1
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || fail "not root and no sudo: install chromium, nodejs and npm by hand"
  SUDO="sudo"
fi

APT_UPDATED=0
apt_install() {
  if [ "$APT_UPDATED" -eq 0 ]; then
    $SUDO apt-get update -q
    APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "$@"
}

# --- What the check needs -------------------------------------------------
CHROMIUM="${QUILLORY_CHROMIUM:-/usr/bin/chromium}"
[ -x "$CHROMIUM" ] || apt_install chromium
[ -x "$CHROMIUM" ] || fail "no Chromium at $CHROMIUM"
command -v node >/dev/null 2>&1 || apt_install nodejs
# Some Node.js packages bring npm with them; Debian's keeps it apart.
command -v npm >/dev/null 2>&1 || apt_install npm
command -v python3 >/dev/null 2>&1 || apt_install python3
command -v curl >/dev/null 2>&1 || apt_install curl

NODE_MAJOR="$(node -p 'process.versions.node.split(".")[0]')"
[ "$NODE_MAJOR" -ge 18 ] || fail "Node.js 18 or later is needed, found $(node --version)"

# playwright-core only drives the browser: it never downloads one of its own,
# and the install runs no package scripts.
TOOLS_DIR="$BUILD_ABS/site-check-tools"
mkdir -p "$TOOLS_DIR"
if ! cmp -s tools/site-check/package-lock.json "$TOOLS_DIR/package-lock.json" \
    || [ ! -d "$TOOLS_DIR/node_modules/playwright-core" ]; then
  cp tools/site-check/package.json tools/site-check/package-lock.json "$TOOLS_DIR/"
  (cd "$TOOLS_DIR" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund) \
    || fail "npm could not install playwright-core"
fi

# --- The site to check ----------------------------------------------------
USAGE="usage: bash scripts/check-site.sh [EXPORT_FOLDER | --project PROJECT_FOLDER [--page PAGE]]"
PROJECT=""
PAGE=""
EXPORTED=""
# The live checks (run task, designer) need the program: only with no argument.
LIVE_CHECKS=0
[ $# -gt 0 ] || LIVE_CHECKS=1
while [ $# -gt 0 ]; do
  case "$1" in
    --project) [ $# -ge 2 ] || fail "$USAGE"; PROJECT="$2"; shift 2 ;;
    --page) [ $# -ge 2 ] || fail "$USAGE"; PAGE="$2"; shift 2 ;;
    -*) fail "$USAGE" ;;
    *) [ -z "$EXPORTED" ] || fail "$USAGE"; EXPORTED="$1"; shift ;;
  esac
done
if [ -n "$EXPORTED" ]; then
  [ -z "$PROJECT" ] || fail "$USAGE"
  SITE="$(cd "$EXPORTED" 2>/dev/null && pwd)" || fail "no such folder: $EXPORTED"
elif [ -n "$PROJECT" ]; then
  [ -d "$PROJECT" ] || fail "no such project folder: $PROJECT"
  QUILLORY_BUILD_DIR="$BUILD_DIR" QUILLORY_BUILD_TYPE=Release \
    QUILLORY_CMAKE_ARGS="-DQUILLORY_TESTS=OFF -DQUILLORY_BENCH=OFF" bash scripts/build.sh quillory
  # A copy: the export keeps its page templates in the project's database.
  COPY="$BUILD_ABS/check-project/$(basename "$PROJECT")"
  SITE="$BUILD_ABS/check-project-site"
  rm -rf "$BUILD_ABS/check-project" "$SITE"
  mkdir -p "$BUILD_ABS/check-project"
  cp -a "$PROJECT" "$COPY"
  "$BUILD_ABS/bin/quillory" --publisher-cli clean export -p "$COPY" -o "$SITE" -f site
else
  QUILLORY_BUILD_DIR="$BUILD_DIR" bash scripts/run.sh
  SITE="$BUILD_ABS/sample-site"
fi
[ -f "$SITE/index.html" ] || fail "no index.html in $SITE: is it an exported website?"

OUT="$BUILD_ABS/site-check"
rm -rf "$OUT"
mkdir -p "$OUT"

# --- Serve it on 127.0.0.1 ------------------------------------------------
# Port 0 lets the system choose a free port; the server prints the one it got.
SERVER_LOG="$OUT/server.log"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$SITE" >"$SERVER_LOG" 2>&1 &
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true' EXIT

PORT=""
for _ in $(seq 1 100); do
  PORT="$(sed -n 's/.* port \([0-9][0-9]*\) .*/\1/p' "$SERVER_LOG" | head -n 1)"
  [ -n "$PORT" ] && break
  kill -0 "$SERVER_PID" 2>/dev/null || { cat "$SERVER_LOG" >&2; fail "the static server did not start"; }
  sleep 0.1
done
[ -n "$PORT" ] || fail "the static server did not report its port"
echo "check-site: serving $SITE on http://127.0.0.1:$PORT/"

# --- Check it in the browser ---------------------------------------------
status=0
SITE_CHECK_MODULES="$TOOLS_DIR/node_modules" \
  node tools/site-check/check-site.mjs \
    --base "http://127.0.0.1:$PORT/" \
    --site "$SITE" \
    --out "$OUT" \
    --chromium "$CHROMIUM" \
    ${PAGE:+--page "$PAGE"} || status=$?

# --- Live reload through the run task ----------------------------------------
if [ "$LIVE_CHECKS" -eq 0 ]; then
  echo "check-site: live reload and designer checks skipped (they run on a fresh build of the sample: run without arguments)"
elif [ "$status" -eq 0 ]; then
  # start_run NAME [VARIABLE=VALUE...]: serves a fresh copy of the sample
  # with `quillory --publisher-cli clean run` (the variables in its
  # environment); sets RUN_PROJECT, RUN_PID and RUN_BASE (empty when it did
  # not start serving).
  start_run() {
    local name="$1"
    shift
    RUN_PROJECT="$BUILD_ABS/$name-project/Garden Journal"
    rm -rf "$(dirname "$RUN_PROJECT")"
    mkdir -p "$(dirname "$RUN_PROJECT")"
    cp -a "samples/Garden Journal" "$RUN_PROJECT"
    RUN_LOG="$OUT/$name-run.log"
    env QUILLORY_RUN_TOKEN="check-site-$$" "$@" "$BUILD_ABS/bin/quillory" --publisher-cli clean run \
      -p "$RUN_PROJECT" -o "$BUILD_ABS/$name-site" >"$RUN_LOG" 2>&1 &
    RUN_PID=$!
    trap 'kill "$SERVER_PID" "$RUN_PID" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
    RUN_BASE=""
    for _ in $(seq 1 600); do
      RUN_BASE="$(sed -n 's/.*"done":true,"message":"\(http:[^"]*\)".*/\1/p' "$RUN_LOG" | tail -n 1)"
      [ -n "$RUN_BASE" ] && return 0
      kill -0 "$RUN_PID" 2>/dev/null || break
      sleep 0.1
    done
    tail -n 20 "$RUN_LOG" >&2
    echo "check-site: the run task did not start serving" >&2
    return 1
  }
  stop_run() {
    curl -s -H "X-Quillory-Token: check-site-$$" "$RUN_BASE/__api__/quit" >/dev/null || true
    wait "$RUN_PID" 2>/dev/null || true
  }

  start_run live-reload || status=1
  if [ -n "$RUN_BASE" ]; then
    echo "check-site: run task serving on $RUN_BASE"
    SITE_CHECK_MODULES="$TOOLS_DIR/node_modules" \
      node tools/site-check/live-reload.mjs --base "$RUN_BASE" --page welcome.html \
        --document "$RUN_PROJECT/Welcome.md" --out "$OUT" --chromium "$CHROMIUM" || status=$?
    SITE_CHECK_MODULES="$TOOLS_DIR/node_modules" \
      node tools/site-check/designer.mjs --base "$RUN_BASE" --project "$RUN_PROJECT" \
        --out "$OUT" --chromium "$CHROMIUM" || status=$?
    SITE_CHECK_MODULES="$TOOLS_DIR/node_modules" \
      node tools/site-check/designer-owner.mjs --base "$RUN_BASE" --project "$RUN_PROJECT" \
        --export "$SITE" --out "$OUT" --chromium "$CHROMIUM" || status=$?
    # The soup's page in "Recipes" uses the Docs template since the walk above.
    SITE_CHECK_MODULES="$TOOLS_DIR/node_modules" \
      node tools/site-check/subfolder-page.mjs --base "$RUN_BASE" --project "$RUN_PROJECT" \
        --program "$BUILD_ABS/bin/quillory" --page recipes/tomato-soup.html \
        --document "$RUN_PROJECT/Recipes/Tomato Soup.md" \
        --out "$OUT" --chromium "$CHROMIUM" || status=$?
    SITE_CHECK_MODULES="$TOOLS_DIR/node_modules" \
      node tools/site-check/designer-edits.mjs --base "$RUN_BASE" --project "$RUN_PROJECT" \
        --out "$OUT" --chromium "$CHROMIUM" || status=$?
    stop_run
  fi
  # busy_check NAME DELAY SCRIPT: runs tools/site-check/SCRIPT on a fresh
  # copy served with every designer change held DELAY ms on the server.
  busy_check() {
    if start_run "$1" QUILLORY_RUN_CALL_DELAY_MS="$2"; then
      echo "check-site: busy run task serving on $RUN_BASE"
      SITE_CHECK_MODULES="$TOOLS_DIR/node_modules" \
        node "tools/site-check/$3" --base "$RUN_BASE" --project "$RUN_PROJECT" \
          --out "$OUT" --chromium "$CHROMIUM" || status=$?
      stop_run
    else
      status=1
    fi
  }
  # The same sample, with a busy server.
  busy_check busy 2000 designer-busy.mjs
  # Pages left, or older than what is stored, on a fresh busy copy.
  busy_check held 2000 designer-held.mjs
  # Typing kept, and block controls on what the page shows, on a fourth busy copy.
  busy_check kept 1500 designer-kept.mjs
  # What the designer guards against, on a fifth copy served at once.
  if start_run guarded; then
    echo "check-site: run task serving on $RUN_BASE"
    SITE_CHECK_MODULES="$TOOLS_DIR/node_modules" \
      node tools/site-check/designer-guarded.mjs --base "$RUN_BASE" --project "$RUN_PROJECT" \
        --program "$BUILD_ABS/bin/quillory" --sample "$ROOT/samples/Garden Journal" \
        --out "$OUT" --chromium "$CHROMIUM" || status=$?
    stop_run
  else
    status=1
  fi
fi

if [ "$status" -eq 0 ]; then
  echo "check-site: all checks passed; screenshots in $OUT"
else
  echo "check-site: FAILED (see the messages above; screenshots in $OUT)" >&2
fi
exit "$status"
