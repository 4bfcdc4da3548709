#!/bin/sh
# Lays out a demo installation in DEMO (default BUILD/demo) and starts the
# console there with the argument "local", which starts the demo server.
# Without a display the console runs under Xvfb instead: it logs in, and
# pictures of its pages are saved in DEMO/screenshots (see tools/zeltour).
set -eu
BUILD="${1:-build}"
DEMO="${2:-$BUILD/demo}"
BIN="$BUILD/bin"

# Qt wants a private runtime folder; a session without one (root, a bare
# terminal, Xvfb) gets one under the build folder instead of a warning.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR="$(cd "$BUILD" && pwd)/runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi

echo "Laying out a demo installation in $DEMO"
"$BIN/zeltool" demo "$DEMO" --force >/dev/null
DEMO="$(cd "$DEMO" && pwd)"
echo "First login: user Admin, password zelad (the console offers them); it gives the demo users their server accounts."
echo "Application users of the demo data: admin/admin, maria/maria123, jorge/jorge123, lucia/lucia123."

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$DEMO/AdminEmpleadosZel" local
fi

SHOTS="$DEMO/screenshots"
echo "No display found: showing the console under Xvfb. It starts the demo server,"
echo "logs in with the offered first-connection credentials, connects the demo user"
echo "maria as an application user and saves a picture of each page."
rm -rf "$SHOTS"
# zeltour runs the console of the demo installation itself and prints the pictures' paths.
if xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN/zeltour" "$DEMO" "$SHOTS"; then
  echo "Pictures of the console saved in $SHOTS (status, configuration and users pages)."
else
  echo "The console could not be pictured; see the messages above." >&2
fi
echo "From now on log in to the console as admin, password admin (see $DEMO/Readme.rtf)."
echo "Run 'make run' on a machine with a display to use the console."
