#!/bin/sh
# Runs the plain-mode end-to-end tests listed in tests/e2e/under_wine.txt
# (the POSIX build's e2e_test) against the Windows build's programs under
# Wine, through the scripts that build made (zemp-under-wine ...).
#   scripts/windows_e2e.sh POSIX_BUILD WINDOWS_BUILD
set -eu
posix=$1
windows=$2
list=$(dirname "$0")/../tests/e2e/under_wine.txt
positive=$(grep -v '^#' "$list" | grep -v '^-' | grep . | paste -sd: -)
negative=$(grep '^-' "$list" | sed 's/^-//' | paste -sd: -)
filter=$positive${negative:+-$negative}
# One Wine server for the whole run: a server ends a while after its last
# program, and one ending just as the next test starts its program drops
# that program ("wine client error: recvmsg").
server=/usr/lib/wine/wineserver
[ -x "$server" ] || server=$(command -v wineserver)
WINEPREFIX=$(realpath "$windows/wine")
export WINEPREFIX
LC_ALL=C.UTF-8
export LC_ALL
# A server left from the unit tests would be kept instead, and end on its own.
"$server" -k 2>/dev/null || true
"$server" -p
trap '"$server" -k' EXIT
ZEMP_E2E_ZEMP=$(realpath "$windows/zemp-under-wine") \
ZEMP_E2E_ZEMP_INDEX=$(realpath "$windows/zemp-index-under-wine") \
  "$posix/tests/e2e/e2e_test" --gtest_filter="$filter" --gtest_brief=1
