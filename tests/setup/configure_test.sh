#!/usr/bin/env bash
# make build in a folder where make tests could not configure (here: no
# GoogleTest) must still build, whether the folder was new or had been
# built before. Only the man pages are built, which makes it quick.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d /tmp/setup-configure-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# This runs under make test's own make; the inner ones stand alone.
unset MAKEFLAGS MFLAGS MAKELEVEL
no_gtest=(CMAKE_ARGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON PROGRAMS=man-pages)

failed=0
for start in new built; do
  folder=$scratch/$start
  if [[ $start == built ]]; then
    make -s -C "$top" build BUILD="$folder" "${no_gtest[@]}" >"$scratch/log" 2>&1 ||
      { cat "$scratch/log"; echo "FAIL $start: the first make build failed"; failed=1; continue; }
  fi
  if make -s -C "$top" tests BUILD="$folder" "${no_gtest[@]}" >"$scratch/log" 2>&1 ||
     ! grep -q 'GTest' "$scratch/log"; then
    cat "$scratch/log"; echo "FAIL $start: make tests did not fail for want of GoogleTest"; failed=1; continue
  fi
  make -s -C "$top" build BUILD="$folder" "${no_gtest[@]}" >"$scratch/log" 2>&1 ||
    { cat "$scratch/log"; echo "FAIL $start: make build failed after the failed make tests"; failed=1; }
done
exit $failed
