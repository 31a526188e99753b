#!/usr/bin/env bash
# Times zemp over a synthetic library against find(1) over the same tree.
#
#   scripts/bench.sh           999 areas, 200,000 files, 1,000,000 index lines
#   scripts/bench.sh --big     999 areas, 2,000,000 files, 10,000,000 index lines
#                              (made once in about 90 s; it takes 2 million
#                              inodes and about 250 MB of disk: the files are
#                              sparse, their sizes add up to some 350 GB)
#   scripts/bench.sh --quick   a tiny library, one run: proves the script works
#
# The library and its index files are made once under $BENCH_DIR (default
# build/bench, build/bench-big or build/bench-quick) and kept for later runs.
# Then, warm cache, TZ=UTC for every command, and in turn $RUNS times each
# (default 7, 3 for --big):
#   plain     zemp, standard input /dev/null, standard output to a file
#   plain0    the same with --threads 0: no folder is read ahead
#   pty       zemp with standard output on a pseudo-terminal of 80 by 25 (under
#             script(1)) and standard input /dev/null, so that every question
#             reads an empty line at once, as in the plain run
#   pty0      the same with --threads 0
#   plain100k zemp in the plain mode on the first tenth of the index
#   first     the plain run until the first pair's screen is printed: the time
#             to the first question
#   find      find ROOT -type f -printf '%s %TY-%Tm-%Td %p\n' >file
#   index     zemp-index over the 999 area folders
#   wild      zemp in the plain mode on 1,000 index lines holding wildcards,
#             each naming files in one folder of 100,000 files
#   cmp       cmp(1) on two identical files of 1 GiB (--quick: 16 MiB)
#   compare   zemp --compare in the plain mode on the same two files, the one
#             pair of its index
# In every zemp run each pair is put to the operator and passed over with an
# empty answer. Prints the median wall times, their ratios to find, and
# zemp's peak resident memory (/usr/bin/time -v, the package "time").
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
build=$(cd "$build" && pwd)

if [[ ${1:-} == --quick ]]; then
  areas=20 files=2000 lines=10000 small=1000 wildFiles=2000 wildLines=100 runs=${RUNS:-1}
  compareMiB=16
  dir=${BENCH_DIR:-$build/bench-quick}
elif [[ ${1:-} == --big ]]; then
  areas=999 files=2000000 lines=10000000 small=1000000 wildFiles=100000 wildLines=1000
  runs=${RUNS:-3} compareMiB=1024
  dir=${BENCH_DIR:-$build/bench-big}
else
  areas=999 files=200000 lines=1000000 small=100000 wildFiles=100000 wildLines=1000
  runs=${RUNS:-7} compareMiB=1024
  dir=${BENCH_DIR:-$build/bench}
fi

for tool in "$build/zemp" "$build/zemp-index" "$build/bench-library" /usr/bin/time script find cmp; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

# glibc re-reads /etc/localtime at every localtime() call while TZ is unset,
# which would slow find threefold; all commands get the same setting.
export TZ=UTC LC_ALL=C

root=$dir/library
index=$dir/index
# A library made by another build of the generator is made again.
stamp="$areas $files $lines $(cksum <"$build/bench-library")"
if [[ $(cat "$dir/made" 2>/dev/null) != "$stamp" ]]; then
  echo "Making the library in $dir: $areas areas, $files files, $lines index lines..."
  rm -rf "$dir"
  mkdir -p "$root" "$index"
  "$build/bench-library" "$root" "$index" "$areas" "$files" "$lines" >"$dir/pairs"
  head -n "$small" "$index/FIDX.DEF" >"$index/FIDX100K.DEF"
  echo "$stamp" >"$dir/made"
fi
# One folder of W000000.ZIP, W000001.ZIP, ... and an index whose lines name
# them by patterns: half begin with literal characters ("W01234*.ZIP"), half
# with a wildcard ("?01234?.ZIP").
wild=$dir/wild
if [[ $(cat "$wild/made" 2>/dev/null) != "$wildFiles $wildLines" ]]; then
  rm -rf "$wild"
  mkdir -p "$wild/W"
  (cd "$wild/W" && seq -f 'W%06g.ZIP' 0 $((wildFiles - 1)) | xargs touch)
  printf 'D:\\W\\\r\n' >"$wild/LIDX.DEF"
  for ((i = 0; i < wildLines; i++)); do
    n=$((i * (wildFiles / wildLines) / 10))
    if ((i % 2 == 0)); then printf 'W%05d*.ZIP  1\r\n' $n; else printf '?%05d?.ZIP  1\r\n' $n; fi
  done >"$wild/FIDX.DEF"
  echo "$wildFiles $wildLines" >"$wild/made"
fi
pairs=$(cat "$dir/pairs")
compareDir=$dir/compare
if [[ $(cat "$compareDir/made" 2>/dev/null) != "$compareMiB" ]]; then
  echo "Making two identical files of $compareMiB MiB in $compareDir..."
  rm -rf "$compareDir"
  mkdir -p "$compareDir/one" "$compareDir/two"
  head -c "$((compareMiB * 1024 * 1024))" /dev/urandom >"$compareDir/one/BIG.ZIP"
  cp "$compareDir/one/BIG.ZIP" "$compareDir/two/BIG.ZIP"
  printf 'D:\\ONE\\\r\nD:\\TWO\\\r\n' >"$compareDir/LIDX.DEF"
  printf 'BIG.ZIP     1\r\nBIG.ZIP     2\r\n' >"$compareDir/FIDX.DEF"
  echo "$compareMiB" >"$compareDir/made"
fi
areaFolders=()
while IFS= read -r folder; do areaFolders+=("$root/$folder"); done < <(ls "$root" | sort -f)
mkdir -p "$dir/out"

# run NAME COMMAND...: runs the command once, adding its wall time in
# milliseconds to $dir/out/NAME.times.
run() {
  local name=$1 start end
  shift
  start=${EPOCHREALTIME/./}
  "$@"
  end=${EPOCHREALTIME/./}
  echo $(((end - start) / 1000)) >>"$dir/out/$name.times"
}

zemp=("$build/zemp" --quiet --drive "D=$root")
threads=$("$build/zemp" --help | sed -n 's/.*(default \([0-9]*\);.*/\1/p')
plain() {
  (cd "$index" && /usr/bin/time -v -o "$dir/out/plain.rss" "${zemp[@]}" \
    </dev/null >"$dir/out/plain.screen")
  grep 'Maximum resident' "$dir/out/plain.rss" | awk '{print $NF}' >>"$dir/out/plain.kib"
}
plain0() {
  (cd "$index" && /usr/bin/time -v -o "$dir/out/plain0.rss" "${zemp[@]}" --threads 0 \
    </dev/null >"$dir/out/plain0.screen")
  grep 'Maximum resident' "$dir/out/plain0.rss" | awk '{print $NF}' >>"$dir/out/plain0.kib"
}
# The plain mode prints a pair's screen once its question has read its
# (empty) answer: the first line printed marks the first question.
first() {
  local start=${EPOCHREALTIME/./}
  (cd "$index" && "${zemp[@]}" </dev/null) | {
    IFS= read -r _
    echo $(((${EPOCHREALTIME/./} - start) / 1000)) >>"$dir/out/first.times"
    cat >/dev/null
  }
}
plain100k() {
  (cd "$index" && /usr/bin/time -v -o "$dir/out/plain100k.rss" "${zemp[@]}" /FIDX=FIDX100K.DEF \
    </dev/null >"$dir/out/plain100k.screen")
  grep 'Maximum resident' "$dir/out/plain100k.rss" | awk '{print $NF}' >>"$dir/out/plain100k.kib"
}
# pty NAME [FLAG...]
pty() {
  local name=$1 command
  shift
  command="stty rows 25 cols 80 && cd $(printf %q "$index") && exec /usr/bin/time -v"
  command+=" -o $(printf %q "$dir/out/$name.rss") $(printf '%q ' "${zemp[@]}" "$@") </dev/null"
  SHELL=/bin/sh script -qefc "$command" "$dir/out/$name.typescript" </dev/null >/dev/null
  grep 'Maximum resident' "$dir/out/$name.rss" | awk '{print $NF}' >>"$dir/out/$name.kib"
}
wildcards() {
  (cd "$wild" && "$build/zemp" --quiet --drive "D=$wild" </dev/null >"$dir/out/wild.screen")
}
cmpFiles() { cmp "$compareDir/one/BIG.ZIP" "$compareDir/two/BIG.ZIP"; }
compareFiles() {
  (cd "$compareDir" && "$build/zemp" --quiet --drive "D=$compareDir" --compare </dev/null \
    >"$dir/out/compare.screen")
}
findTree() { find "$root" -type f -printf '%s %TY-%Tm-%Td %p\n' >"$dir/out/find.list"; }
indexTree() { "$build/zemp-index" --drive "D=$root" --out "$dir/out" "${areaFolders[@]}" 2>/dev/null; }

# Warm the cache, and check that each command does what it is timed for.
rm -f "$dir"/out/*
findTree
indexTree
plain
plain0
pty pty
plain100k
wildcards
cmpFiles
compareFiles
rm -f "$dir"/out/*.times "$dir"/out/*.kib
fail() { echo "bench: $*" >&2; exit 1; }
[[ $(wc -l <"$dir/out/find.list") -eq $files ]] || fail "find did not list $files files"
[[ $(wc -l <"$dir/out/FIDX.DEF") -eq $files ]] || fail "zemp-index did not index $files files"
# Each pair has a headline of its own; the last screen may repeat one.
asked=$(grep -E '^(Probable Duplicate Files of|Possible older version) ' "$dir/out/plain.screen" |
  sort -u | wc -l)
[[ $asked -eq $pairs ]] || fail "zemp in the plain mode showed $asked pairs, not $pairs"
grep -q 'Erase A,B,AB, Q quits' "$dir/out/pty.typescript" || fail "zemp on the terminal showed no pair"
# Every pattern finds a file, so the names of the index all stand on row 1.
grep -q "^ZEMP v. 1.0  .* $wildLines\$" "$dir/out/wild.screen" || fail "zemp did not read the wildcard index"
cmp -s "$dir/out/plain.screen" "$dir/out/plain0.screen" ||
  fail "zemp printed other screens with --threads 0 than with $threads threads"
grep -qx '   same content' "$dir/out/compare.screen" || fail "zemp --compare did not find the same content"

for ((i = 1; i <= runs; i++)); do
  run plain plain
  run plain0 plain0
  run pty pty pty
  run pty0 pty pty0 --threads 0
  run find findTree
  run plain100k plain100k
  first
  run index indexTree
  run wild wildcards
  run cmp cmpFiles
  run compare compareFiles
done

median() { sort -n "$dir/out/$1.times" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
peak() { sort -n "$dir/out/$1.kib" | tail -n 1; }
seconds() { awk -v ms="$1" 'BEGIN {printf "%.3f", ms / 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

find=$(median find)
cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
fs=$(df -T "$root" | awk 'NR == 2 {print $2}')
echo
echo "Machine: $(nproc) CPUs, ${cpu:-unknown CPU}, $fs file system; TZ=$TZ; median of $runs runs"
echo "Library: $areas areas, $files files; $lines index lines (the small index $small), $pairs pairs"
echo "zemp reads folders ahead with $threads threads (its default); the runs marked --threads 0 with none"
echo
echo "| run | median wall time | ratio to find | peak RSS |"
echo "|---|---|---|---|"
echo "| find -printf | $(seconds "$find") s | 1.00 | |"
for name in plain plain0 pty pty0 plain100k; do
  case $name in
    plain) label="zemp, plain mode, $lines lines" ;;
    plain0) label="zemp --threads 0, plain mode, $lines lines" ;;
    pty) label="zemp, pseudo-terminal 80x25, $lines lines" ;;
    pty0) label="zemp --threads 0, pseudo-terminal 80x25, $lines lines" ;;
    plain100k) label="zemp, plain mode, $small lines" ;;
  esac
  time=$(median $name)
  echo "| $label | $(seconds "$time") s | $(ratio "$time" "$find") | $(mib "$(peak $name)") MiB |"
done
echo "| zemp-index, $areas areas | $(seconds "$(median index)") s | $(ratio "$(median index)" "$find") | |"
echo "| zemp, plain mode, $wildLines wildcard lines, one folder of $wildFiles files | $(seconds "$(median wild)") s | | |"
echo
perLine=$(awk -v ms="$(median plain)" -v n="$lines" 'BEGIN {printf "%.3f", ms * 1000 / n}')
echo "Time to the first question: $(seconds "$(median first)") s; time per index line: $perLine us"
echo "$perLine" >"$dir/out/per-line"
echo
echo "| two identical files of $compareMiB MiB | median wall time | ratio to cmp |"
echo "|---|---|---|"
echo "| cmp | $(seconds "$(median cmp)") s | 1.00 |"
echo "| zemp --compare | $(seconds "$(median compare)") s | $(ratio "$(median compare)" "$(median cmp)") |"
echo

if [[ $lines -lt 1000000 ]]; then
  echo "(The targets are judged on the full benchmark only.)"
  exit 0
fi
verdict() { if awk -v v="$2" -v t="$3" 'BEGIN {exit !(v <= t)}'; then echo "met: $1"; else echo "MISSED: $1"; fi; }
plainRatio=$(ratio "$(median plain)" "$find")
verdict "zemp --compare at most 1.2 x cmp ($(ratio "$(median compare)" "$(median cmp)"))" \
  "$(ratio "$(median compare)" "$(median cmp)")" 1.2
growth=$(ratio "$(peak plain)" "$(peak plain100k)")
if [[ $lines -lt 10000000 ]]; then
  verdict "plain at most 0.7 x find ($plainRatio)" "$plainRatio" 0.7
  verdict "pty at most 0.9 x find ($(ratio "$(median pty)" "$find"))" "$(ratio "$(median pty)" "$find")" 0.9
  verdict "zemp-index at most 1.5 x find ($(ratio "$(median index)" "$find"))" \
    "$(ratio "$(median index)" "$find")" 1.5
  verdict "peak RSS at most 32 MiB ($(mib "$(peak plain)") MiB)" "$(peak plain)" 32768
  verdict "peak RSS of $lines lines within 10% of $small lines (x$growth)" "$growth" 1.10
else
  verdict "plain at most 0.75 x find ($plainRatio)" "$plainRatio" 0.75
  verdict "peak RSS at most 64 MiB ($(mib "$(peak plain)") MiB)" "$(peak plain)" 65536
  verdict "first question within 0.25 s ($(seconds "$(median first)") s)" "$(median first)" 250
  smallPerLine=$(cat "$build/bench/out/per-line" 2>/dev/null || true)
  if [[ -n $smallPerLine ]]; then
    perLineRatio=$(ratio "$perLine" "$smallPerLine")
    verdict "time per line within 1.15 x the small library's ($perLineRatio)" "$perLineRatio" 1.15
  else
    echo "(Run make bench first to compare the time per line with the small library's.)"
  fi
fi
