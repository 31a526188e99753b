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
#             script(1)) and its answers, empty lines, from a pipe, so that
#             every question reads one at once, as in the plain run: what the
#             terminal costs, against the plain run
#   pty0      the same with --threads 0
#   script    script(1) with the same setting up and no zemp: what the
#             harness costs, taken off the pty runs for the terminal's cost
#   plain100k zemp in the plain mode on the first tenth of the index
#   first     the plain run until the first pair's screen is printed: the time
#             to the first question
#   firstmid  the same on an index whose first half names only missing files,
#             so that the first pair stands in its middle
#   find      find ROOT -type f -printf '%s %TY-%Tm-%Td %p\n' >file
#   plain2, pty2, find2
#             plain, pty and find again, each pinned to two CPUs (taskset -c
#             0,1), zemp with its default threads there
#   index     zemp-index over the 999 area folders
#   wild      zemp in the plain mode on 1,000 index lines holding wildcards,
#             each naming files in one folder of 100,000 files
#   wine      the Windows build's zemp.exe in the plain mode under Wine, on the
#             same library and index (when $WINDOWS_BUILD, default
#             build-windows, holds it and Wine is there; else left out): Wine's
#             own cost, its start and its file calls over Linux's, is in it
#   findcold, plaincold
#             find and plain with a cold cache, each after the kernel was told
#             to drop its caches, where this user may tell it so (root on
#             Linux); three times each (once for --big and --quick), else left out
#   cmp       cmp(1) on two identical files of 1 GiB (--quick: 16 MiB)
#   compare   zemp --compare in the plain mode on the same two files, the one
#             pair of its index
# In every zemp run each pair is put to the operator and passed over with an
# empty answer. Prints the median wall times, their ratios to find, and
# zemp's peak resident memory (/usr/bin/time -v, the package "time"). Then,
# once, zemp on a pseudo-terminal answered by scripts/answer_latency.py: the
# time from an answer to the next pair's question on the screen, median and
# 99th percentile over the pairs that follow within 10,000 lines.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
build=$(cd "$build" && pwd)

if [[ ${1:-} == --quick ]]; then
  areas=20 files=2000 lines=10000 small=1000 wildFiles=2000 wildLines=100 runs=${RUNS:-1}
  coldRuns=1
  compareMiB=16
  dir=${BENCH_DIR:-$build/bench-quick}
elif [[ ${1:-} == --big ]]; then
  areas=999 files=2000000 lines=10000000 small=1000000 wildFiles=100000 wildLines=1000
  runs=${RUNS:-3} coldRuns=1 compareMiB=1024
  dir=${BENCH_DIR:-$build/bench-big}
else
  areas=999 files=200000 lines=1000000 small=100000 wildFiles=100000 wildLines=1000
  runs=${RUNS:-7} coldRuns=3 compareMiB=1024
  dir=${BENCH_DIR:-$build/bench}
fi

for tool in "$build/zemp" "$build/zemp-index" "$build/bench-library" /usr/bin/time script find cmp \
  taskset python3; do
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
# The first half of the index with a tilde for each name's first letter: the
# same folders, but no file found, so no pair before the middle.
if [[ ! -f $index/FIDXMID.DEF ]]; then
  awk -v half=$((lines / 2)) '{ if (NR <= half) $0 = "~" substr($0, 2); print }' \
    "$index/FIDX.DEF" >"$index/FIDXMID.DEF"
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
# The Windows build under Wine, where there is one (make windows).
windowsBuild=${WINDOWS_BUILD:-$top/build-windows}
wine=
if [[ -x $windowsBuild/zemp-under-wine && -f $windowsBuild/zemp.exe ]] &&
  [[ -x $(sed -n "s/.* exec '\([^']*\)' .*/\1/p" "$windowsBuild/zemp-under-wine") ]]; then
  wine=$(cd "$windowsBuild" && pwd)/zemp-under-wine
fi
plainWine() {
  (cd "$index" && "$wine" --quiet --drive "D=$root" </dev/null >"$dir/out/wine.screen")
}
# Wine's server, held for the whole bench: left to itself it would start
# with every run and stay some seconds after it, at work beside the next.
wineServer() {
  WINEPREFIX=$(sed -n "s/^WINEPREFIX='\([^']*\)'.*/\1/p" "$wine") /usr/lib/wine/wineserver "$@"
}
if [[ -n $wine ]]; then
  wineServer -p
  trap 'wineServer -k' EXIT
fi
threadsOn() { "$@" "$build/zemp" --help | sed -n 's/.* here \([0-9]*\);.*/\1/p'; }
threads=$(threadsOn)
threads2=$(threadsOn taskset -c 0,1)
pin=(taskset -c 0,1)
# plain [NAME [PREFIX...]]: NAME defaults to plain; the prefix (taskset) runs
# zemp.
plain() {
  local name=${1:-plain}
  shift || true
  (cd "$index" && "$@" /usr/bin/time -v -o "$dir/out/$name.rss" "${zemp[@]}" \
    </dev/null >"$dir/out/$name.screen")
  grep 'Maximum resident' "$dir/out/$name.rss" | awk '{print $NF}' >>"$dir/out/$name.kib"
}
plain0() {
  (cd "$index" && /usr/bin/time -v -o "$dir/out/plain0.rss" "${zemp[@]}" --threads 0 \
    </dev/null >"$dir/out/plain0.screen")
  grep 'Maximum resident' "$dir/out/plain0.rss" | awk '{print $NF}' >>"$dir/out/plain0.kib"
}
# The plain mode prints a pair's screen once its question has read its
# (empty) answer: the first line printed marks the first question.
# first NAME [FLAG...]
first() {
  local name=$1 start=${EPOCHREALTIME/./}
  shift
  (cd "$index" && "${zemp[@]}" "$@" </dev/null) | {
    IFS= read -r _
    echo $(((${EPOCHREALTIME/./} - start) / 1000)) >>"$dir/out/$name.times"
    cat >/dev/null
  }
}
plain100k() {
  (cd "$index" && /usr/bin/time -v -o "$dir/out/plain100k.rss" "${zemp[@]}" /FIDX=FIDX100K.DEF \
    </dev/null >"$dir/out/plain100k.screen")
  grep 'Maximum resident' "$dir/out/plain100k.rss" | awk '{print $NF}' >>"$dir/out/plain100k.kib"
}
# pty NAME [FLAG...]: zemp's answers come from a pipe of empty lines. With
# PIN set, script and zemp run pinned as find2 does.
pty() {
  local name=$1 command
  shift
  command="stty rows 25 cols 80 && cd $(printf %q "$index") && yes '' 2>/dev/null | /usr/bin/time -v"
  command+=" -o $(printf %q "$dir/out/$name.rss") $(printf '%q ' "${zemp[@]}" "$@")"
  SHELL=/bin/sh ${PIN:+"${pin[@]}"} script -qefc "$command" "$dir/out/$name.typescript" \
    </dev/null >/dev/null
  grep 'Maximum resident' "$dir/out/$name.rss" | awk '{print $NF}' >>"$dir/out/$name.kib"
}
# scriptOnly: script(1) with the same stty and pipe, and no zemp.
scriptOnly() {
  SHELL=/bin/sh ${PIN:+"${pin[@]}"} script -qefc "stty rows 25 cols 80 && yes '' 2>/dev/null | true" \
    "$dir/out/script.typescript" </dev/null >/dev/null
}
wildcards() {
  (cd "$wild" && "$build/zemp" --quiet --drive "D=$wild" </dev/null >"$dir/out/wild.screen")
}
cmpFiles() { cmp "$compareDir/one/BIG.ZIP" "$compareDir/two/BIG.ZIP"; }
compareFiles() {
  (cd "$compareDir" && "$build/zemp" --quiet --drive "D=$compareDir" --compare </dev/null \
    >"$dir/out/compare.screen")
}
findTree() { "$@" find "$root" -type f -printf '%s %TY-%Tm-%Td %p\n' >"$dir/out/find.list"; }
indexTree() { "$build/zemp-index" --drive "D=$root" --out "$dir/out" "${areaFolders[@]}" 2>/dev/null; }

# Warm the cache, and check that each command does what it is timed for.
rm -f "$dir"/out/*
findTree
indexTree
plain
plain0
plain plain2 "${pin[@]}"
pty pty
plain100k
wildcards
cmpFiles
compareFiles
if [[ -n $wine ]]; then plainWine; fi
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
cmp -s "$dir/out/plain.screen" "$dir/out/plain2.screen" ||
  fail "zemp printed other screens on two CPUs ($threads2 threads) than with $threads threads"
grep -qx '   same content' "$dir/out/compare.screen" || fail "zemp --compare did not find the same content"
if [[ -n $wine ]]; then
  cmp -s "$dir/out/plain.screen" "$dir/out/wine.screen" ||
    fail "zemp.exe under Wine printed other screens than zemp"
fi

loadBefore=$(cut -d' ' -f1-3 /proc/loadavg)
for ((i = 1; i <= runs; i++)); do
  run plain plain
  run plain0 plain0
  run pty pty pty
  run pty0 pty pty0 --threads 0
  run find findTree
  run find2 findTree "${pin[@]}"
  run plain2 plain plain2 "${pin[@]}"
  PIN=1 run pty2 pty pty2
  run script scriptOnly
  PIN=1 run script2 scriptOnly
  run plain100k plain100k
  first first
  first firstmid /FIDX=FIDXMID.DEF
  run index indexTree
  run wild wildcards
  run cmp cmpFiles
  run compare compareFiles
done
# Apart from the others, for its server's sake.
if [[ -n $wine ]]; then
  for ((i = 1; i <= runs; i++)); do run wine plainWine; done
fi

# With a cold cache, where the kernel lets its caches be dropped; then the
# cache is made warm again for what follows.
dropCaches() { sync && echo 3 >/proc/sys/vm/drop_caches; }
cold=
if [[ -w /proc/sys/vm/drop_caches ]] && dropCaches 2>/dev/null; then
  cold=1
  for ((i = 1; i <= coldRuns; i++)); do
    dropCaches
    run findcold findTree
    dropCaches
    run plaincold plain plaincold
  done
  findTree
  plain
fi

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
echo "Load average before the runs: $loadBefore; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "zemp reads folders ahead with $threads threads (its default); the runs marked --threads 0 with none;"
echo "pinned to two CPUs (taskset -c 0,1, find as well) its default is $threads2"
echo
echo "| run | median wall time | ratio to find | peak RSS |"
echo "|---|---|---|---|"
echo "| find -printf | $(seconds "$find") s | 1.00 | |"
for name in plain plain0 pty pty0 plain100k; do
  case $name in
    plain) label="zemp, plain mode, $lines lines" ;;
    plain0) label="zemp --threads 0, plain mode, $lines lines" ;;
    pty) label="zemp, pseudo-terminal 80x25, answers from a pipe, $lines lines" ;;
    pty0) label="zemp --threads 0, pseudo-terminal 80x25, $lines lines" ;;
    plain100k) label="zemp, plain mode, $small lines" ;;
  esac
  time=$(median $name)
  echo "| $label | $(seconds "$time") s | $(ratio "$time" "$find") | $(mib "$(peak $name)") MiB |"
done
find2=$(median find2)
echo "| find -printf, two CPUs | $(seconds "$find2") s | 1.00 | |"
echo "| zemp, plain mode, two CPUs | $(seconds "$(median plain2)") s | $(ratio "$(median plain2)" "$find2") | $(mib "$(peak plain2)") MiB |"
echo "| zemp, pseudo-terminal, two CPUs | $(seconds "$(median pty2)") s | $(ratio "$(median pty2)" "$find2") | $(mib "$(peak pty2)") MiB |"
if [[ -n $cold ]]; then
  findcold=$(median findcold)
  echo "| find -printf, cold cache | $(seconds "$findcold") s | 1.00 | |"
  echo "| zemp, plain mode, cold cache | $(seconds "$(median plaincold)") s | $(ratio "$(median plaincold)" "$findcold") | $(mib "$(peak plaincold)") MiB |"
else
  echo "(No cold-cache runs: the kernel's caches can be dropped only by root.)"
fi
echo "| zemp-index, $areas areas | $(seconds "$(median index)") s | $(ratio "$(median index)" "$find") | |"
echo "| zemp, plain mode, $wildLines wildcard lines, one folder of $wildFiles files | $(seconds "$(median wild)") s | | |"
if [[ -n $wine ]]; then
  echo "| zemp.exe (the Windows build) under Wine, plain mode, $lines lines; Wine's own cost is in it | $(seconds "$(median wine)") s | $(ratio "$(median wine)" "$find") | |"
else
  echo "(No Windows build under Wine: make windows, with wine64, adds its figure.)"
fi
echo
perLine=$(awk -v ms="$(median plain)" -v n="$lines" 'BEGIN {printf "%.3f", ms * 1000 / n}')
echo "Time to the first question: $(seconds "$(median first)") s; time per index line: $perLine us"
echo "Time to the first question with the first pair in the middle of the index:" \
  "$(seconds "$(median firstmid)") s, $(ratio "$(median firstmid)" "$find") x find"
# The terminal's own cost: the pty run less what script(1) alone takes, over
# the plain run.
terminalCost=$(ratio "$(($(median pty) - $(median script)))" "$(median plain)")
terminalCost2=$(ratio "$(($(median pty2) - $(median script2)))" "$(median plain2)")
echo "The terminal's cost: (pseudo-terminal - script(1) alone, $(seconds "$(median script)") s) /" \
  "plain mode $terminalCost (two CPUs: $terminalCost2; as measured, without taking script(1)" \
  "off: $(ratio "$(median pty)" "$(median plain)"))"
echo "$perLine" >"$dir/out/per-line"

# From an answer to the next question, once for every pair.
python3 "$top/scripts/answer_latency.py" "$index" "${zemp[@]}" >"$dir/out/latency"
percentile() {
  awk -v p="$1" '$2 >= 0 && $2 <= 10000 {print $1}' "$dir/out/latency" | sort -n |
    awk -v p="$1" '{v[NR] = $1} END {i = int(NR * p / 100 + 0.999); if (i < 1) i = 1; printf "%.1f", v[i]}'
}
near=$(awk '$2 >= 0 && $2 <= 10000' "$dir/out/latency" | wc -l)
latency50=$(percentile 50)
latency99=$(percentile 99)
echo "From an answer to the next question on the screen ($near pairs within 10,000 lines of the" \
  "one before): median $latency50 ms, 99th percentile $latency99 ms (slowest of all:" \
  "$(sort -n "$dir/out/latency" | tail -n 1 | cut -d' ' -f1) ms)"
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
  verdict "plain at most 0.5 x find ($plainRatio)" "$plainRatio" 0.5
  verdict "plain on two CPUs at most 0.65 x find there ($(ratio "$(median plain2)" "$find2"))" \
    "$(ratio "$(median plain2)" "$find2")" 0.65
  verdict "pty at most 1.15 x plain ($terminalCost)" "$terminalCost" 1.15
  verdict "an answer to the next question within 20 ms at the 99th percentile ($latency99 ms)" \
    "$latency99" 20
  verdict "zemp-index at most 1.5 x find ($(ratio "$(median index)" "$find"))" \
    "$(ratio "$(median index)" "$find")" 1.5
  verdict "peak RSS at most 32 MiB ($(mib "$(peak plain)") MiB)" "$(peak plain)" 32768
  verdict "peak RSS of $lines lines within 10% of $small lines (x$growth)" "$growth" 1.10
else
  verdict "plain at most 0.6 x find ($plainRatio)" "$plainRatio" 0.6
  verdict "pty at most 1.15 x plain ($terminalCost)" "$terminalCost" 1.15
  verdict "an answer to the next question within 20 ms at the 99th percentile ($latency99 ms)" \
    "$latency99" 20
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
