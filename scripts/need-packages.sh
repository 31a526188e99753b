#!/usr/bin/env bash
# need-packages.sh COMMAND...: makes sure that the Debian packages which the
# make commands COMMAND... need (scripts/packages) are installed. Silent when
# they are. Otherwise, as root with apt-get at hand, installs what is missing
# (one line says what); else names the apt-get line to run and exits 2.
# need-packages.sh --list COMMAND...: prints the packages, one line.
# On a system without dpkg there is nothing to check.
set -euo pipefail
list_file=$(dirname "$0")/packages

list_only=
if [[ ${1-} == --list ]]; then list_only=1; shift; fi
(($#)) || { echo "usage: need-packages.sh [--list] COMMAND..." >&2; exit 64; }

declare -A entry=()
while read -r name rest; do
  [[ -z $name || $name == \#* ]] && continue
  entry[${name%:}]=$rest
done <"$list_file"

# The packages of each command, with those of the commands it names, each
# once, in the order of the list.
packages=()
declare -A seen=()
add() {
  local word
  [[ -v entry[$1] ]] || { echo "need-packages.sh: no command '$1' in $list_file" >&2; exit 64; }
  for word in ${entry[$1]}; do
    if [[ -v entry[$word] ]]; then
      add "$word"
    elif [[ ! -v seen[$word] ]]; then
      seen[$word]=1
      packages+=("$word")
    fi
  done
}
for command in "$@"; do add "$command"; done

if [[ $list_only ]]; then echo "${packages[*]}"; exit 0; fi
command -v dpkg-query >/dev/null || exit 0

declare -A installed=()
while read -r status name; do
  [[ $status == [ih]i ]] && installed[${name%%:*}]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' -- "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
  [[ -v installed[$package] ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0

what="make $*"
if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
  echo "$what: installing ${missing[*]}"
  log=$(mktemp /tmp/need-packages-XXXXXX)
  trap 'rm -f "$log"' EXIT
  export DEBIAN_FRONTEND=noninteractive
  if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends -- "${missing[@]}"; } \
       >"$log" 2>&1 </dev/null; then
    cat "$log" >&2
    echo "$what: apt-get could not install ${missing[*]}" >&2
    exit 2
  fi
  exit 0
fi
sudo=sudo
[[ $(id -u) == 0 ]] && sudo=
echo "$what needs Debian packages that are missing: ${missing[*]}" >&2
echo "Install them with:" >&2
echo "  ${sudo:+$sudo }apt-get install --no-install-recommends ${missing[*]}" >&2
exit 2
