#!/usr/bin/env bash
# Whole-program runs of marvane.exe under wine with redirected input and
# output: each case lays out a directory, runs the program and checks its
# output, its exit status and the files it left. Needs MARVANE_EXE,
# HOLD_FILE_EXE, MARVANE_SOURCE, WINE64 and the test run's WINEPREFIX.
set -uo pipefail
: "${MARVANE_EXE:?}" "${HOLD_FILE_EXE:?}" "${MARVANE_SOURCE:?}" "${WINE64:?}" "${WINEPREFIX:?}"
export WINEDEBUG=-all

work=$(mktemp -d /tmp/marvane-wine-runs.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }

# A fresh directory: the demo roster and templates, RA's directory bbs/.
layout() {
  case_name=$1
  dir="$work/$case_name"
  mkdir -p "$dir/bbs"
  cp "$MARVANE_SOURCE"/demo/MARVANE.DAT "$MARVANE_SOURCE"/demo/0?.DAT "$dir/"
  cp "$MARVANE_SOURCE"/demo/bbs/EXITINFO.BBS "$dir/bbs/"
  cd "$dir" || exit 1
}

# run INPUT ARGS...: marvane.exe in the current directory, RA=bbs (set by
# the caller through the environment), output in $out, status in $status.
run() {
  local input=$1; shift
  out=$(printf '%b' "$input" | "$WINE64" "$MARVANE_EXE" "$@" 2>&1)
  status=$?
}

expect_status() { [ "$status" = "$1" ] || fail "exit status $status, not $1; output: $out"; }
expect_output() { grep -qF -- "$1" <<<"$out" || fail "no \"$1\" in the output: $out"; }
expect_same() { cmp -s "$1" "$2" || fail "$2 differs from $1"; }
# Every line of the output ends with CR LF, the host's text convention.
expect_crlf() { ! printf '%s' "$out" | grep -q $'[^\r]$' || [ -z "$out" ] || fail "a line without CR: $(od -c <<<"$out" | head -5)"; }

# ---------------------------------------------------------------- setup run
layout setup
rm MARVANE.DAT
run 'Mira Sysop\r\nJon, "the" Cosysop\r\n\r\n'
expect_status 0
expect_output "Setup Saved. Please Read The Documentation For Further Setup Notes"
expect_crlf
printf 'Mira Sysop\r\n1\r\nJon, "the" Cosysop\r\n2\r\n' > expected.dat
expect_same expected.dat MARVANE.DAT

# ---------------------------------------------------------------- login run
# A record of every byte value, longer than 64 KiB, over a shorter record.
layout login
python3 -c "import sys; sys.stdout.buffer.write(bytes(range(256)) * 300 + b'end')" > 02.DAT
started=$(date +%s.%N)
RA="$dir/bbs" run '2\r\n' cmd /C echo BBS ran with %RA%
elapsed=$(python3 -c "print(f'{$(date +%s.%N) - $started:.3f}')")
expect_status 0
expect_output "Please Wait, Loading The BBS.."
expect_output "BBS ran with $dir/bbs"
expect_crlf
expect_same 02.DAT bbs/EXITINFO.BBS
echo "A redirected login run under wine took ${elapsed} s"

# A Windows path with its drive letter for RA, the demo BAT as the BBS with
# its arguments, through COMSPEC /C. Wine makes the command line from the
# Unix arguments as a Windows prompt has it: the one with a blank in quotes.
layout demo_bat
cp "$MARVANE_SOURCE"/demo/windows/DEMOBBS.BAT bbs/
windows_dir=$(printf 'Z:%s' "$dir" | tr / '\\')
RA="$windows_dir\\bbs" run '1\r\n\r\n' 'bbs\DEMOBBS.BAT' --node 1 'Local console'
expect_status 0
expect_output "DEMO-EXITINFO user=01 name=Mira Sysop"
expect_output 'Started with: --node 1 "Local console"'
expect_output 'first [--node] second [1] third ["Local console"]'
expect_same 01.DAT bbs/EXITINFO.BBS

# ---------------------------------------------------------------- quit
layout quit
cp bbs/EXITINFO.BBS before.bbs
RA="$dir/bbs" run '\r\n' cmd /C echo STARTED
expect_status 0
grep -q STARTED <<<"$out" && fail "the BBS was started"
expect_same before.bbs bbs/EXITINFO.BBS

# ---------------------------------------------------------------- stops
# stop CASE INPUT REPORT [ARGS...]: the run stops with REPORT and status 1,
# the record is left as it was and the BBS is not started.
stop() {
  local report=$2 input=$1; shift 2
  cp bbs/EXITINFO.BBS before.bbs 2>/dev/null
  run "$input" "$@"
  expect_status 1
  expect_output "$report"
  grep -q STARTED <<<"$out" && fail "the BBS was started"
  [ ! -f before.bbs ] || expect_same before.bbs bbs/EXITINFO.BBS
}

layout missing_template
RA="$dir/bbs" stop '7\r\n' "File not found in module FILE     at address 0001:0002" cmd /C echo STARTED

layout locked_template
coproc holder { "$WINE64" "$HOLD_FILE_EXE" 01.DAT; }
read -r -t 20 ready <&"${holder[0]}"
[ "${ready%$'\r'}" = READY ] || fail "the holder did not start: $ready"
RA="$dir/bbs" stop '1\r\n' "Permission denied in module FILE     at address 0001:0020" cmd /C echo STARTED
exec {holder[1]}>&-
wait "$holder_PID"

# The roster held without sharing by another program: the start-up check's
# open for appending is the sharing violation it is, not an access error.
layout locked_roster
cp MARVANE.DAT before.dat
coproc holder { "$WINE64" "$HOLD_FILE_EXE" MARVANE.DAT; }
read -r -t 20 ready <&"${holder[0]}"
[ "${ready%$'\r'}" = READY ] || fail "the holder did not start: $ready"
RA="$dir/bbs" stop '\r\n' "Permission denied in module FILE     at address 0005:0020" cmd /C echo STARTED
exec {holder[1]}>&-
wait "$holder_PID"
expect_same before.dat MARVANE.DAT

layout read_only_record
chmod a-w bbs/EXITINFO.BBS
RA="$dir/bbs" stop '1\r\n' "Path/File access error in module FILE     at address 0002:0005" cmd /C echo STARTED
chmod u+w bbs/EXITINFO.BBS

layout missing_ra
RA="$dir/nodir" stop '1\r\n' "Path not found in module FILE     at address 0002:0003" cmd /C echo STARTED

# 124 characters run; 125 are refused after the copy, before the start.
layout command_length
long=$(printf 'x%.0s' $(seq 1 104))  # "cmd /C echo STARTED " is 20
RA="$dir/bbs" run '1\r\n' cmd /C echo STARTED "$long"
expect_status 0
expect_output "STARTED"
RA="$dir/bbs" run '1\r\n' cmd /C echo STARTED "${long}y"
expect_status 1
expect_output "Illegal function call in module HANDOFF  at address 0000:0000"
grep -q STARTED <<<"$out" && fail "a 125-character command was started"

# Redirected input that ends before a reply.
layout input_ends
RA="$dir/bbs" stop '' "Input past end of file in module CONSOLE  at address 0000:0000"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "All redirected runs under wine passed"
