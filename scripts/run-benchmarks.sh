#!/bin/sh
# Runs every benchmark program the build produced and prints its ratios.
set -eu
BUILD="${1:-build}"
for b in "$BUILD"/bench/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
