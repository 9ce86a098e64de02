#!/usr/bin/env bash
# Installs what is missing, builds Quillory and runs it. Without arguments it
# starts the application with the sample project open when there is a display;
# without a display it exports the sample project as a website with the
# command-line publisher and says where the site is. Arguments go to the
# program unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUILLORY_BUILD_DIR:-build}"
bash scripts/build.sh
BIN="$BUILD_DIR/bin/quillory"

if [ $# -gt 0 ]; then
  exec "$BIN" "$@"
fi

# Work on a copy: Quillory keeps its per-project data in the project folder,
# and the sample in the repository stays as it is.
SAMPLE="$(pwd)/$BUILD_DIR/sample-project/Garden Journal"
rm -rf "$(dirname "$SAMPLE")"
mkdir -p "$(dirname "$SAMPLE")"
cp -a "samples/Garden Journal" "$SAMPLE"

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
    QT_QPA_PLATFORM=offscreen "$BIN" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
      sqlite3 "$DB" "SELECT 1 FROM projects LIMIT 0" >/dev/null 2>&1 && break
      sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null || true
    # It ends at once when told to stop, also while still starting; should it
    # not, this step must not hang: end it after five seconds.
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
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
