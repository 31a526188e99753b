#!/usr/bin/env bash
# Makes a small sample library afresh under build/demo and runs zemp on it in
# this terminal. Nothing outside build/demo is touched, so deleting files in
# the demo harms nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
zemp=${ZEMP:-$top/build/zemp}
demo=${DEMO_DIR:-$top/build/demo}

rm -rf "$demo"
mkdir -p "$demo/d/games" "$demo/d/uploads" "$demo/e/archive"
cd "$demo"

# file PATH SIZE DATE: a file of SIZE bytes last written on DATE.
file() {
  head -c "$2" /dev/zero | tr '\0' 'x' >"$1"
  touch -d "$3 12:00" "$1"
}

# Area 1, D:\GAMES\ (lower-case names on disk; zemp finds them all the same).
file d/games/arj241a.exe 30720 1992-04-06
file d/games/doom19s.zip 40960 1994-11-02
file d/games/game12.zip  20480 1993-06-14
file d/games/pkz204g.exe 28672 1993-02-01
file d/games/qmodem46.zip 51200 1995-01-20
# Area 2, D:\UPLOADS\.
file d/uploads/ARJ250.EXE  30208 1993-05-11
file d/uploads/DOOM19S.ZIP 40960 1995-03-17
file d/uploads/GAME13.ZIP  22528 1994-01-09
# Area 3, E:\ARCHIVE\, on a protected drive (see ZEMP.CFG).
file e/archive/PKZ204G.EXE  28672 1993-02-01
file e/archive/QMODEM45.ZIP 49152 1994-02-28

crlf() { printf '%s\r\n' "$@"; }
crlf 'D:\GAMES\' 'D:\UPLOADS\' 'E:\ARCHIVE\' >LIDX.DEF
# Name in columns 1 to 12, the area number after it, sorted by name.
{
  crlf 'ARJ241A.EXE 1' 'ARJ250.EXE  2'
  crlf 'DOOM19S.ZIP 1' 'DOOM19S.ZIP 2'
  crlf 'GAME12.ZIP  1' 'GAME13.ZIP  2'
  crlf 'GONE.ZIP    2'
  crlf 'PKZ204G.EXE 1' 'PKZ204G.EXE 3'
  crlf 'QMODEM45.ZIP3' 'QMODEM46.ZIP1'
} >FIDX.DEF
crlf '* The demo: drive E: holds the archive, which must never lose a file.' \
     '/NODELETEDRIVE=E' >ZEMP.CFG

cat <<EOT
A sample library is in $demo:
  D: = $demo/d   (areas 1 and 2)
  E: = $demo/e   (area 3, protected by /NODELETEDRIVE=E in ZEMP.CFG)
Answer A, B, AB, J or Q at each pair; deleted paths go to $demo/KILLED.FIL.
EOT
if [ -t 0 ] && [ -t 1 ]; then
  printf 'Press Enter to start zemp. '
  read -r _
fi
status=0
"$zemp" --drive "D=$demo/d" --drive "E=$demo/e" || status=$?
echo
echo "zemp ended with status $status."
# zemp's own status stands, whatever the kill log holds (a too-small
# terminal gives 2 before the log is made).
if [ -s KILLED.FIL ]; then
  echo "Kill log ($demo/KILLED.FIL):"
  tr -d '\r' <KILLED.FIL | sed 's/^/  /'
fi
exit "$status"
