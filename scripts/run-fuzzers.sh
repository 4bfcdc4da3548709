#!/bin/sh
# Real fuzzing: builds every fuzz target with clang's libFuzzer and
# AddressSanitizer, the code under test instrumented too, in a build folder of
# its own, and runs each target for FUZZ_SECONDS seconds (60 by default) from
# its seeds and the corpus earlier runs left in that folder. An input that
# crashes a target, leaks or hangs is kept in the target's seed folder, which
# the ordinary test run replays. Ends with executions, coverage and findings
# per target; fails when anything was found.
#   run-fuzzers.sh BUILD [TARGET...]
set -eu
BUILD="${1:-build}"
[ $# -gt 0 ] && shift
SECONDS_EACH="${FUZZ_SECONDS:-60}"
FOLDER="$BUILD/libfuzzer"

CC=clang CXX=clang++ cmake -S . -B "$FOLDER" -G Ninja -DZEL_LIBFUZZER=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$FOLDER" -j "$(nproc)" --target fuzz_targets

export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
SUMMARY="$FOLDER/summary.txt"
printf '%-22s %12s %8s  %s\n' target executions cov: findings >"$SUMMARY"
status=0
while IFS='|' read -r name seeds dict; do
  if [ $# -gt 0 ]; then
    case " $* " in *" $name "*) ;; *) continue ;; esac
  fi
  corpus="$FOLDER/corpus/$name"
  artifacts="$FOLDER/artifacts/$name"
  log="$FOLDER/logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  rm -f "$artifacts"/*
  echo "== $name: $SECONDS_EACH s"
  options="-max_total_time=$SECONDS_EACH -print_final_stats=1 -timeout=30 -artifact_prefix=$artifacts/"
  [ -n "$dict" ] && options="$options -dict=$dict"
  # shellcheck disable=SC2086
  "$FOLDER/fuzz/$name" $options "$corpus" ${seeds:+"$seeds"} </dev/null >"$log" 2>&1 || true
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  coverage="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)"
  found=""
  for input in "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*; do
    [ -f "$input" ] || continue
    found="$found $(basename "$input")"
    if [ -n "$seeds" ]; then
      cp "$input" "$seeds/"
      echo "kept as a seed: $seeds/$(basename "$input")"
    fi
  done
  if [ -n "$found" ]; then
    status=1
    echo "$name found:$found (log: $log)"
    grep -m 1 -A 12 'ERROR: \|==ERROR\|deadly signal' "$log" || true
  fi
  printf '%-22s %12s %8s  %s\n' "$name" "${executions:-?}" "${coverage:-?}" "${found:-none}" >>"$SUMMARY"
done <"$FOLDER/fuzz/targets.txt"
cat "$SUMMARY"
exit $status
