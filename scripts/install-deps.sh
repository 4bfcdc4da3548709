#!/bin/sh
# Installs the Debian packages the build, the demo and the tests need, and
# any further packages named as arguments (make fuzz adds clang's).
# Only packages that are missing are installed; a machine that has them all
# is left alone. libxkbcommon-dev is not linked: Qt's Gui package looks for it
# at every configure and says "Could NOT find XKB" when it is missing.
#   install-deps.sh [PACKAGE...]
set -eu

PACKAGES="
  cmake ninja-build g++ pkg-config make
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev libgl-dev
  libxkbcommon-dev
  libsqlcipher-dev libssl-dev sqlcipher sqlite3
  libsodium-dev zlib1g-dev libdeflate-dev
  libgtest-dev libbenchmark-dev libbotan-2-dev
  pigz xvfb xauth fonts-liberation2 fontconfig
  dpkg-dev file systemd desktop-file-utils appstream lintian
  python3 python3-prometheus-client
  $*
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing Debian packages:$missing"
SUDO=""
if [ "$(id -u)" != "0" ]; then
  command -v sudo >/dev/null 2>&1 || { echo "Run as root, or install:$missing" >&2; exit 1; }
  SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
