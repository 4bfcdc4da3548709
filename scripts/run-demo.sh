#!/bin/sh
# Lays out a demo installation in DEMO (default BUILD/demo) and starts the
# console there with the argument "local", which starts the demo server.
# Without a display the console runs under Xvfb for a few seconds (ZEL_XVFB_SECONDS,
# default 10), a screenshot is saved in the demo folder, and both end.
set -eu
BUILD="${1:-build}"
DEMO="${2:-$BUILD/demo}"
BIN="$BUILD/bin"

echo "Laying out a demo installation in $DEMO"
"$BIN/zeltool" demo "$DEMO" --force >/dev/null
DEMO="$(cd "$DEMO" && pwd)"
echo "First login: user Admin, password zelad (the console offers them)."
echo "Application users of the demo data: admin/admin, maria/maria123, jorge/jorge123, lucia/lucia123."

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$DEMO/AdminEmpleadosZel" local
fi

SHOT="$DEMO/screenshot.png"
SECONDS_SHOWN="${ZEL_XVFB_SECONDS:-10}"
echo "No display found: running the console under Xvfb for $SECONDS_SHOWN seconds."
rm -f "$SHOT"
# The console ends in order on SIGTERM and stops the server it started.
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  "$1/AdminEmpleadosZel" local &
  console=$!
  "$2" "$3" 20 || true
  sleep "$4"
  kill -TERM "$console" 2>/dev/null || true
  wait "$console" || true
' run-demo "$DEMO" "$(cd "$BIN" && pwd)/zelshot" "$SHOT" "$SECONDS_SHOWN"
if [ -f "$SHOT" ]; then
  echo "Screenshot of the console saved to $SHOT"
else
  echo "No screenshot could be taken." >&2
fi
echo "Run 'make run' on a machine with a display to use the console."
