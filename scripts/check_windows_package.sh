#!/usr/bin/env bash
# Makes the Windows package in the Windows build folder $1 (version $2) and
# checks what it holds: one folder zemp-<version>-win64 with README.txt and
# the man pages as text (zemp.txt, zemp-index.txt), every line ended by
# CR LF and no troff left in them; and zemp.exe and zemp-index.exe, each a
# Windows program that runs alone (no DLL of the compiler's run-time named
# in it); nothing else.
set -euo pipefail
usage="usage: check_windows_package.sh WINDOWS_BUILD_DIR VERSION"
build=$(cd "${1:?$usage}" && pwd)
version=${2:?$usage}
cmake --build "$build" --target windows-package >/dev/null
exec python3 - "$build" "$version" <<'EOT'
import os, sys, zipfile
build, version = sys.argv[1], sys.argv[2]
top = f"zemp-{version}-win64"
faults = []
with zipfile.ZipFile(os.path.join(build, f"{top}.zip")) as package:
    names = {name for name in package.namelist() if not name.endswith("/")}
    want = {f"{top}/{text}" for text in ("README.txt", "zemp.txt", "zemp-index.txt")}
    programs = ("zemp", "zemp-index")
    want |= {f"{top}/{program}.exe" for program in programs}
    if names != want:
        faults.append(f"holds {sorted(names)}, wanted {sorted(want)}")
    for name in sorted(names & want):
        data = package.read(name)
        if name.endswith(".exe"):
            if not data.startswith(b"MZ"):
                faults.append(f"{name} is no Windows program")
            for dll in (b"libstdc++-6.dll", b"libgcc_s_seh-1.dll", b"libwinpthread-1.dll"):
                if dll.lower() in data.lower():
                    faults.append(f"{name} needs {dll.decode()}")
            continue
        if not data or data.replace(b"\r\n", b"").find(b"\n") >= 0 or b"\r\r" in data:
            faults.append(f"{name}: lines not ended by CR LF alone")
        if b"\b" in data or b"\x1b" in data:
            faults.append(f"{name}: overstrikes or escapes in the text")
    readme = package.read(f"{top}/README.txt") if f"{top}/README.txt" in names else b""
    if not readme.startswith(b"# ZEMP\r\n"):
        faults.append("README.txt is not the README")
    for page, title in (("zemp", b"ZEMP(1)"), ("zemp-index", b"ZEMP-INDEX(1)")):
        text = package.read(f"{top}/{page}.txt") if f"{top}/{page}.txt" in names else b""
        if not text.lstrip().startswith(title) or b"\r\n.TH " in text or b"\r\n.SH " in text:
            faults.append(f"{page}.txt is not the rendered man page")
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
EOT
