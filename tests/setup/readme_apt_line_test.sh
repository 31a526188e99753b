#!/usr/bin/env bash
# The README's apt line for a user who is not root must name exactly the
# packages that make test (and with it make demo) needs.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
want="sudo apt-get install --no-install-recommends $("$top/scripts/need-packages.sh" --list test)"
grep -qxF "$want" "$top/README.md" && exit 0
echo "README.md lacks the line"
echo "  $want"
echo "it has:"
grep -n 'apt-get install' "$top/README.md" || true
exit 1
