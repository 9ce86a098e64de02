#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Quillory need.
# Does nothing when they are all present.
set -euo pipefail

PACKAGES=(
  qtbase5-dev qtbase5-private-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev
  libqt5websockets5-dev libqt5webkit5-dev qtmultimedia5-dev qttools5-dev-tools qtdeclarative5-dev
  libkf5syntaxhighlighting-dev libcmark-gfm-dev libcmark-gfm-extensions-dev
  libhttp-parser-dev libjwt-dev libgumbo-dev libsqlite3-dev libyaml-dev libssl-dev qtkeychain-qt5-dev zlib1g-dev libpng-dev
  cmake ninja-build ccache lld g++ pkg-config git sqlite3 python3 openssl gzip nodejs
  python3-diff-match-patch python3-html5lib python3-pil xdg-utils qpdf poppler-utils dbus-daemon
  bootstrap-icons libqt5multimedia5-plugins fonttools fonts-dejavu-core fonts-noto-cjk unicode-data
  xvfb xauth xdotool imagemagick x11-utils libxcb1-dev strace rsync
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
# npm: Debian's package, unless a node installation that brings its own npm is
# already there (such a nodejs package conflicts with Debian's npm).
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
