#!/bin/sh
# Runs every benchmark program the build produced (all land in BUILD/bench) and
# prints their ratios. A failing benchmark does not stop the others; the script
# fails at the end, naming it.
set -u
BUILD="${1:-build}"
failed=""
ran=0
for b in "$BUILD"/bench/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  ran=$((ran + 1))
  "$b" || failed="$failed $(basename "$b")"
  echo
done
if [ "$ran" -eq 0 ]; then
  echo "No benchmark programs in $BUILD/bench: build first (make build)" >&2
  exit 1
fi
if [ -n "$failed" ]; then
  echo "Failed:$failed" >&2
  exit 1
fi
