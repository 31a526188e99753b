#!/usr/bin/env bash
# fresh-check.sh FOLDER: what a newcomer meets on a fresh Debian 12. Builds
# the minimal base system (mmdebstrap's minbase, with git, make and
# ca-certificates added) afresh in FOLDER/root, clones this repository's
# committed HEAD into its /root/zemp, and runs there, as root, first
# `make demo </dev/null` and then `make test`; with FRESH_CI=1, `bash .ci/run`
# after them. Prints each command's status; the output of each is in
# FOLDER/<command>.log. Exits 0 only when each exited 0 (and the demo
# reached its first pair). Needs root: the new root gets its own /proc,
# /dev/pts and /dev/shm in a mount and PID namespace of its own, which end
# with the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:?usage: fresh-check.sh FOLDER}
suite=bookworm
mirror=${FRESH_MIRROR:-http://deb.debian.org/debian}

[[ $(id -u) == 0 ]] || { echo "make fresh-check needs root (it builds and enters a Debian root)" >&2; exit 2; }
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
root=$folder/root
# Whatever is still mounted below the old root is left alone, not deleted.
if findmnt -rn -o TARGET | grep -q "^$root\(/\|$\)"; then
  echo "something is mounted below $root; unmount it first" >&2; exit 2
fi
rm -rf "$root" "$folder"/*.log

echo "fresh-check: a minimal Debian 12 in $root"
mmdebstrap --quiet --variant=minbase --include=git,make,ca-certificates "$suite" "$root" "$mirror" \
  >"$folder/mmdebstrap.log" 2>&1 || { cat "$folder/mmdebstrap.log"; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"

head=$(git -C "$top" rev-parse HEAD)
[[ -z $(git -C "$top" status --porcelain) ]] ||
  echo "fresh-check: the tree has uncommitted changes; only HEAD ($head) is checked"
git clone -q --no-hardlinks "$top" "$root/root/zemp"
git -C "$root/root/zemp" checkout -q "$head"

# run NAME COMMAND: COMMAND in the new root's /root/zemp, in a shell that has
# only what a login would give; its output goes to FOLDER/NAME.log.
run() {
  local log=$folder/$1.log
  # shellcheck disable=SC2016 # the inner shell expands its own variables
  unshare --mount --propagation private --pid --fork --mount-proc="$root/proc" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin ROOT="$root" COMMAND="$2" TERM="${TERM:-xterm}" bash -c '
      set -e
      mount -t tmpfs -o mode=1777 tmpfs "$ROOT/dev/shm"
      mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$ROOT/dev/pts"
      mount --bind "$ROOT/dev/pts/ptmx" "$ROOT/dev/ptmx"
      exec chroot "$ROOT" /usr/bin/env -i HOME=/root TERM="$TERM" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/sh -c "cd /root/zemp && $COMMAND"' >"$log" 2>&1
}

failed=0
# check NAME COMMAND: runs COMMAND and prints its status, and on a failure
# the end of its output.
check() {
  local status=0 why=
  run "$1" "$2" || status=$?
  if [[ $1 == demo ]] && ! grep -q 'Erase A,B,AB' "$folder/demo.log"; then why=", but no pair was shown"; fi
  echo "fresh-check: $2: status $status$why"
  if [[ $status != 0 || $why ]]; then
    failed=1
    echo "--- the end of $folder/$1.log:"
    tail -n 40 "$folder/$1.log"
  fi
}

check demo 'make demo </dev/null'
check test 'make test'
if [[ ${FRESH_CI-} == 1 ]]; then check ci 'bash .ci/run'; fi
exit $failed
