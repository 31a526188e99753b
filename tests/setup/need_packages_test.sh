#!/usr/bin/env bash
# scripts/need-packages.sh against stand-ins for dpkg-query, apt-get and id:
# silent when nothing is missing, installs only what is missing as root with
# apt-get, and otherwise stops with status 2 and the line to run.
set -euo pipefail
script=$(cd "$(dirname "$0")/../../scripts" && pwd)/need-packages.sh
scratch=$(mktemp -d /tmp/setup-need-packages-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# The stand-ins and just the tools the script uses, so that "no apt-get"
# means none.
bin=$scratch/bin
mkdir -p "$bin"
for tool in cat dirname mktemp rm; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
cat >"$bin/id" <<'EOT'
#!/bin/bash
echo "$STUB_UID"
EOT
cat >"$bin/dpkg-query" <<'EOT'
#!/bin/bash
printf '%s\n' "$STUB_DPKG"
EOT
cat >"$scratch/apt-get" <<'EOT'
#!/bin/bash
echo "$*" >>"$STUB_APT_LOG"
[[ $1 != install || -z $STUB_APT_FAILS ]] || { echo "E: Unable to locate package ${*: -1}"; exit 100; }
EOT
chmod +x "$bin"/* "$scratch/apt-get"

all="ii  cmake
ii  ninja-build
ii  g++
ii  make
ii  nlohmann-json3-dev
ii  libgtest-dev
hi  libgmock-dev
ii  tmux:amd64
ii  python3
ii  time
ii  dpkg-dev
ii  file
ii  g++-mingw-w64-x86-64-posix
ii  groff-base
ii  wine64
ii  googletest"
# Everything but tmux (removed, its configuration kept) and file (never there).
some=$(printf '%s\n' "$all" | sed -e 's/^ii  tmux/rc  tmux/' -e '/file$/d')

failed=0
# name | uid | apt-get there | apt-get fails | dpkg's answer | commands | status |
# output (stdout and stderr) | apt-get's calls
cases=(
  "nothing missing|0|yes||all|test|0||"
  "test packages missing, build asks|1000|yes||some|build|0||"
  "root installs what is missing|0|yes||some|test|0|make test: installing tmux file|update -qq;install -y -qq --no-install-recommends -- tmux file"
  "two commands, packages once|0|yes||some|package test|0|make package test: installing file tmux|update -qq;install -y -qq --no-install-recommends -- file tmux"
  "not root: the sudo line|1000|yes||some|test|2|make test needs Debian packages that are missing: tmux file;Install them with:;  sudo apt-get install --no-install-recommends tmux file|"
  "root without apt-get|0|no||some|package|2|make package needs Debian packages that are missing: file;Install them with:;  apt-get install --no-install-recommends file|"
  "apt-get fails|0|yes|yes|some|package|2|make package: installing file;E: Unable to locate package file;make package: apt-get could not install file|update -qq;install -y -qq --no-install-recommends -- file"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name uid apt fails dpkg commands status output calls <<<"$row"
  rm -f "$bin/apt-get" "$scratch/apt.log"
  [[ $apt == yes ]] && ln -s "$scratch/apt-get" "$bin/apt-get"
  [[ $dpkg == all ]] && answer=$all || answer=$some
  got_status=0
  # shellcheck disable=SC2086
  got=$(PATH=$bin STUB_UID=$uid STUB_DPKG=$answer STUB_APT_LOG=$scratch/apt.log STUB_APT_FAILS=$fails \
        /bin/bash "$script" $commands 2>&1) || got_status=$?
  got_calls=$(cat "$scratch/apt.log" 2>/dev/null || true)
  want=${output//;/$'\n'}
  want_calls=${calls//;/$'\n'}
  if [[ $got_status != "$status" || $got != "$want" || $got_calls != "$want_calls" ]]; then
    failed=1
    printf 'FAIL %s\n  status %s, wanted %s\n  output:\n%s\n  wanted:\n%s\n  apt-get calls:\n%s\n  wanted:\n%s\n' \
      "$name" "$got_status" "$status" "$got" "$want" "$got_calls" "$want_calls"
  fi
done
exit $failed
