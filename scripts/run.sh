#!/usr/bin/env bash
# Installs what is missing, builds Quillory and runs it. Without arguments it
# starts the application with the sample project open when there is a display;
# without a display it exports the sample project as a website with the
# command-line publisher and says where the site is. Arguments go to the
# program unchanged.
#
# It builds the program alone (no test or benchmark program), optimised, in a
# build folder of its own (./build-run, or $QUILLORY_BUILD_DIR), so that it
# never disturbs the tests' build in ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUILLORY_BUILD_DIR:-build-run}"
echo "Building Quillory in $BUILD_DIR (the program only, optimised; the first build takes a few minutes)..."
QUILLORY_BUILD_DIR="$BUILD_DIR" QUILLORY_BUILD_TYPE=Release \
  QUILLORY_CMAKE_ARGS="-DQUILLORY_TESTS=OFF -DQUILLORY_BENCH=OFF ${QUILLORY_CMAKE_ARGS:-}" \
  bash scripts/build.sh quillory
BIN="$BUILD_DIR/bin/quillory"
echo "Built $BIN"

if [ $# -gt 0 ]; then
  exec "$BIN" "$@"
fi

# Work on a copy, made once and kept between runs (Quillory keeps its
# per-project data in the project folder; the sample in the repository stays
# as it is).
SAMPLE="$(bash scripts/prepare-sample.sh "$BUILD_DIR")"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # A profile of its own in the build folder (home with its backup folder,
  # settings, application database, caches), so that the sample opens
  # without touching the user's. The display's key stays where it was.
  PROFILE="$(pwd)/$BUILD_DIR/gui-profile"
  export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
  export HOME="$PROFILE/home"
  export XDG_CONFIG_HOME="$PROFILE/config" XDG_DATA_HOME="$PROFILE/data" XDG_CACHE_HOME="$PROFILE/cache"
  mkdir -p "$HOME"
  DB="$XDG_DATA_HOME/Quillory/Quillory/appconfig"
  if ! sqlite3 "$DB" "SELECT 1 FROM projects LIMIT 0" >/dev/null 2>&1; then
    # First run: Quillory creates its application database as it starts.
    echo "First start: creating the application database..."
    QT_QPA_PLATFORM=offscreen "$BIN" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
      sqlite3 "$DB" "SELECT 1 FROM projects LIMIT 0" >/dev/null 2>&1 && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null || true
    # It must end within 10 s of being asked to.
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
      echo "run.sh: the first start did not end within 10 s of SIGTERM; it was killed." >&2
    fi
    wait "$pid" 2>/dev/null || true
    if ! sqlite3 "$DB" "SELECT 1 FROM projects LIMIT 0" >/dev/null 2>&1; then
      echo "run.sh: the first start did not create the application database $DB within 30 s." >&2
      exit 1
    fi
  fi
  path="${SAMPLE//\'/\'\'}"
  now="strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')"
  sqlite3 "$DB" "INSERT OR IGNORE INTO projects (name, full_path, opened, recent,
      clean_output_on_export_site, open_after_export_site, merge_to_single_pdf, open_after_export_pdf,
      open_after_publish, creation_time, last_modified)
    VALUES ('Garden Journal', '$path', 1, 1, 1, 1, 0, 1, 1, $now, $now);
    UPDATE projects SET opened = 1, recent = 1 WHERE full_path = '$path';"
  echo "Starting Quillory with the sample project: $SAMPLE"
  exec "$BIN"
fi

OUTPUT="$(pwd)/$BUILD_DIR/sample-site"
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): exporting the sample project as a website instead."
"$BIN" --publisher-cli clean export -p "$SAMPLE" -o "$OUTPUT" -f site
echo
echo "The sample website is in: $OUTPUT"
echo "Open $OUTPUT/index.html in a browser."
