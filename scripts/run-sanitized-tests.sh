#!/bin/sh
# Builds the engine, archive, server and remote-client tests with sanitizers in
# a build folder of their own and runs them. Any sanitizer report, from a test
# or from a server process a test started, fails the run.
#   run-sanitized-tests.sh BUILD address,undefined|thread [build|run|all]
set -eu
BUILD="${1:-build}"
KIND="${2:-address,undefined}"
PHASE="${3:-all}"
case "$KIND" in
  thread) FOLDER="$BUILD/tsan"; TESTS='^(test_server_|archive_)' ;;
  *)      FOLDER="$BUILD/asan"; TESTS='^(test_server_|engine_|archive_)' ;;
esac
cmake -S . -B "$FOLDER" -G Ninja -DZEL_SANITIZE="$KIND" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Every test the pattern selects is a program of the same name; the programs
# they start come with them.
TARGETS="Dbsrvr_ZELEmployeesMU_Eng zeltool language_database
  $(cd "$FOLDER" && ctest -N -R "$TESTS" | sed -n 's/^ *Test *#[0-9]*: //p')"
# shellcheck disable=SC2086
[ "$PHASE" = run ] || cmake --build "$FOLDER" -j "$(nproc)" --target $TARGETS
[ "$PHASE" = build ] && exit 0

REPORTS="$FOLDER/reports"
rm -rf "$REPORTS"
mkdir -p "$REPORTS"
REPORTS="$(cd "$REPORTS" && pwd)"
export ASAN_OPTIONS="log_path=$REPORTS/asan:detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$REPORTS/ubsan:print_stacktrace=1:suppressions=$(pwd)/scripts/ubsan.supp"
export TSAN_OPTIONS="log_path=$REPORTS/tsan:second_deadlock_stack=1:suppressions=$(pwd)/scripts/tsan.supp"

status=0
(cd "$FOLDER" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "${TEST_JOBS:-$(nproc)}" --timeout 900 -R "$TESTS") || status=$?
if [ -n "$(ls -A "$REPORTS")" ]; then
  echo "Sanitizer reports ($KIND):"
  for report in "$REPORTS"/*; do
    echo "== $report"
    cat "$report"
  done
  status=1
fi
exit $status
