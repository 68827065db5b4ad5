#!/usr/bin/env bash
# The ZIP package for Windows sysops: built by CPack from this build, it
# holds the stripped program that needs only Windows' own DLLs, the README,
# the manual page as HTML and the demo, and its demo runs as its README says.
# Needs MARVANE_BUILD, MARVANE_SOURCE, WINE64, OBJDUMP, MANIFEST_SETTING_EXE,
# VERSION_INFO_EXE and the test run's WINEPREFIX.
set -euo pipefail
: "${MARVANE_BUILD:?}" "${MARVANE_SOURCE:?}" "${WINE64:?}" "${OBJDUMP:?}" "${MANIFEST_SETTING_EXE:?}"
: "${VERSION_INFO_EXE:?}" "${WINEPREFIX:?}"
export WINEDEBUG=-all
work=$(mktemp -d /tmp/marvane-zip.XXXXXX)
trap 'rm -rf "$work"' EXIT

cpack -G ZIP -B "$work" --config "$MARVANE_BUILD/CPackConfig.cmake" >/dev/null
zip="$work/marvane-1.10-win64.zip"
[ -f "$zip" ] || { echo "no $zip" >&2; exit 1; }

expected="marvane-1.10-win64/COPYRIGHT.txt
marvane-1.10-win64/README.txt
marvane-1.10-win64/demo/01.DAT
marvane-1.10-win64/demo/02.DAT
marvane-1.10-win64/demo/03.DAT
marvane-1.10-win64/demo/MARVANE.DAT
marvane-1.10-win64/demo/README.txt
marvane-1.10-win64/demo/bbs/DEMOBBS.BAT
marvane-1.10-win64/demo/bbs/EXITINFO.BBS
marvane-1.10-win64/marvane.exe
marvane-1.10-win64/marvane.html"
actual=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2
  exit 1
fi

cd "$work" && unzip -q "$zip" && cd marvane-1.10-win64
dlls=$("$OBJDUMP" -p marvane.exe | sed -n 's/^\s*DLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || { echo "marvane.exe imports: $dlls" >&2; exit 1; }
"$OBJDUMP" -h marvane.exe | grep -q '\.debug' && { echo "marvane.exe is not stripped" >&2; exit 1; }
# The documents Windows opens by a double click end every line with CR LF
# (Notepad before Windows 10 1809 shows LF-only text as one line); the
# demo's roster, templates, record and batch file are its sources' bytes.
for document in README.txt COPYRIGHT.txt demo/README.txt; do
  [ -s "$document" ] || { echo "$document is empty" >&2; exit 1; }
  if grep -q $'[^\r]$' "$document" || ! tail -c 2 "$document" | cmp -s - <(printf '\r\n'); then
    echo "$document has a line without CR LF: $(grep -n $'[^\r]$' "$document" | head -1)" >&2
    exit 1
  fi
done
grep -qF 'Marvane for Windows' README.txt || { echo "README.txt is not the Windows guide" >&2; exit 1; }
for pair in demo/MARVANE.DAT:demo/MARVANE.DAT demo/01.DAT:demo/01.DAT demo/02.DAT:demo/02.DAT \
            demo/03.DAT:demo/03.DAT demo/bbs/EXITINFO.BBS:demo/bbs/EXITINFO.BBS \
            demo/bbs/DEMOBBS.BAT:demo/windows/DEMOBBS.BAT; do
  cmp -s "${pair%%:*}" "$MARVANE_SOURCE/${pair#*:}" || { echo "${pair%%:*} differs from its source" >&2; exit 1; }
done
# The version information that Explorer's Properties show.
info=$("$WINE64" "$VERSION_INFO_EXE" marvane.exe 2>&1 | tr -d '\r') || { echo "marvane.exe: $info" >&2; exit 1; }
for line in 'ProductName=Marvane' 'ProductVersion=1.10' 'FileVersion=1.10' 'FixedFileVersion=1.10.0.0' \
            'FileDescription=Starts a BBS already logged in as a local user' \
            'LegalCopyright=Copyright (C) 2026 The Marvane Developers. Free to use and share.'; do
  grep -qxF -- "$line" <<<"$info" || { echo "marvane.exe's version information lacks $line: $info" >&2; exit 1; }
done
grep -q '<html' marvane.html
grep -q 'Marvane' marvane.html
# mandoc's own stylesheet is in the page; no link to a file beside it.
if grep -qi '<link[^>]*stylesheet' marvane.html; then
  echo "marvane.html links a stylesheet: $(grep -io '<link[^>]*stylesheet[^>]*>' marvane.html)" >&2
  exit 1
fi
grep -q '<style>' marvane.html || { echo "marvane.html has no style" >&2; exit 1; }
# The manual is the Windows sysop's too: how the command is quoted, where RA
# points, the held record, the exit status and the long-path policy.
manual=$(sed -e 's/<[^>]*>//g' -e 's/&quot;/"/g' -e 's/&#x201C;/"/g' -e 's/&#x201D;/"/g' marvane.html | tr -s ' \n' ' ')
for text in 'Windows' '%COMSPEC% /S /C "command"' 'C:\Program Files' 'RA=C:\BBS' 'RA=\\server\share\BBS' \
            '\\?\UNC\server\share' 'holds EXITINFO.BBS open for writing' 'refuses the run' 'LongPathsEnabled' \
            'GetLastError' '0 for a normal end'; do
  grep -qF -- "$text" <<<"$manual" || { echo "marvane.html does not say: $text" >&2; exit 1; }
done
# ... and it is the Windows form of the page: no terminal or locale
# settings, no Linux paths or shell.
for text in 'TERM' 'LC_ALL' 'LANG' '/usr/' '/srv/' '/bin/sh' 'errno' 'ulimit' 'chmod'; do
  if grep -qwF -- "$text" <<<"$manual"; then
    echo "marvane.html speaks of $text: $(grep -o ".\{0,40\}$text.\{0,40\}" <<<"$manual" | head -1)" >&2
    exit 1
  fi
done
# The program declares itself long-path aware where Windows looks: the
# manifest in its resources, read back through the activation-context calls.
aware=$("$WINE64" "$MANIFEST_SETTING_EXE" marvane.exe http://schemas.microsoft.com/SMI/2016/WindowsSettings longPathAware 2>&1)
[ "${aware%$'\r'}" = true ] || { echo "marvane.exe's manifest: longPathAware is \"$aware\"" >&2; exit 1; }
echo "marvane.exe in the package: $(stat -c %s marvane.exe) bytes"

# The demo, started as its README says (RA the demo's bbs directory).
cd demo
ra=$(printf 'Z:%s\\bbs' "$PWD" | tr / '\\')
out=$(printf '2\r\n\r\n' | RA="$ra" "$WINE64" ../marvane.exe 'bbs\DEMOBBS.BAT' --node 1 'Local console' 2>&1)
grep -qF "DEMO-EXITINFO user=02" <<<"$out" || { echo "demo run: $out" >&2; exit 1; }
grep -qF 'Started with: --node 1 "Local console"' <<<"$out" || { echo "demo run: $out" >&2; exit 1; }
cmp -s 02.DAT bbs/EXITINFO.BBS
echo "The package and its demo are as described"
