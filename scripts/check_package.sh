#!/usr/bin/env bash
# Makes the Debian package from the build folder $1 in a scratch folder,
# unpacks it into a throw-away root and runs its programs from there: the
# package must hold both programs, stripped, both man pages and the
# copyright file, depend on the C and C++ libraries, and name as its
# maintainer the address that the README (in the source folder $2) gives.
set -euo pipefail
usage="usage: check_package.sh BUILD_DIR SOURCE_DIR"
build=$(cd "${1:?$usage}" && pwd)
source=$(cd "${2:?$usage}" && pwd)
scratch=$(mktemp -d /tmp/zemp-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
shopt -s nullglob
debs=("$scratch"/out/zemp_*_*.deb)
[[ ${#debs[@]} == 1 ]] || { echo "expected one zemp_<version>_<arch>.deb, found: ${debs[*]:-none}"; exit 1; }
deb=${debs[0]}
version=$("$build/zemp" --version | cut -d' ' -f2)
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "zemp_${version}_${arch}.deb" ]] ||
  { echo "package named $(basename "$deb"), not zemp_${version}_${arch}.deb"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
  [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] ||
    { echo "Depends lacks $library: $depends"; exit 1; }
done

maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer =~ ^[^\<\>@]+\ \<[^\<\>@\ ]+@([^\<\>@\ ]+\.[a-z]+)\>$ && ${BASH_REMATCH[1]} != localhost* ]] ||
  { echo "Maintainer is no name and address of the project: $maintainer"; exit 1; }
grep -qF "\`$maintainer\`" "$source/README.md" ||
  { echo "the README does not give the package's maintainer, $maintainer"; exit 1; }

root=$scratch/root
dpkg -x "$deb" "$root"
for file in usr/bin/zemp usr/bin/zemp-index usr/share/man/man1/zemp.1.gz \
            usr/share/man/man1/zemp-index.1.gz usr/share/doc/zemp/copyright; do
  [[ -f $root/$file ]] || { echo "the package lacks /$file"; exit 1; }
done
grep -qxF "Upstream-Contact: $maintainer" "$root/usr/share/doc/zemp/copyright" ||
  { echo "/usr/share/doc/zemp/copyright does not name $maintainer"; exit 1; }
for program in zemp zemp-index; do
  if readelf -S "$root/usr/bin/$program" | grep -q '\.symtab'; then
    echo "/usr/bin/$program is not stripped"; exit 1
  fi
  out=$("$root/usr/bin/$program" --version)
  [[ $out == "$program $version" ]] || { echo "$program --version said: $out"; exit 1; }
done
echo "ok: $(basename "$deb"), Depends: $depends"
