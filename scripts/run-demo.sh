#!/bin/sh
# Starts the console from the build folder. Without a display it runs under
# Xvfb and says so.
set -eu
BUILD="${1:-build}"
BIN="$BUILD/bin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the console under Xvfb (close it with Ctrl+C)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN/AdminEmpleadosZel" local
fi
exec "$BIN/AdminEmpleadosZel" local
