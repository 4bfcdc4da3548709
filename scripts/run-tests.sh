#!/bin/sh
# Every test of BUILD with ctest, then the sanitizer tests (run-sanitized-tests.sh).
# The tests mostly wait, on servers and windows, so twice as many run as there
# are cores, and the sanitizer build runs niced beside them on what they leave.
#   run-tests.sh BUILD
set -eu
BUILD="${1:-build}"
TEST_JOBS="${TEST_JOBS:-$(( $(nproc) * 2 ))}"
export TEST_JOBS
LOG="$BUILD/sanitizer-build.log"
mkdir -p "$BUILD"
nice -n 10 ./scripts/run-sanitized-tests.sh "$BUILD" address,undefined build >"$LOG" 2>&1 &
sanitizer=$!
trap 'kill $sanitizer 2>/dev/null || true' INT TERM

status=0
(cd "$BUILD" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$TEST_JOBS" --timeout 600) || status=$?
if ! wait $sanitizer; then
  cat "$LOG"
  echo "The sanitizer build failed." >&2
  exit 1
fi
./scripts/run-sanitized-tests.sh "$BUILD" address,undefined run || status=$?
exit $status
