#!/usr/bin/env bash
# Whole-program runs of marvane.exe under wine with redirected input and
# output: each case lays out a directory, runs the program and checks its
# output, its exit status and the files it left. Needs MARVANE_EXE,
# HOLD_FILE_EXE, ERRORS_AS_OUTPUT_EXE, LAUNCH_EXE, BBS_EXE, MARVANE_SOURCE,
# WINE64 and the test run's WINEPREFIX.
set -uo pipefail
: "${MARVANE_EXE:?}" "${HOLD_FILE_EXE:?}" "${ERRORS_AS_OUTPUT_EXE:?}" "${LAUNCH_EXE:?}" "${BBS_EXE:?}" "${MARVANE_SOURCE:?}" "${WINE64:?}" "${WINEPREFIX:?}"
export WINEDEBUG=-all

work=$(mktemp -d /tmp/marvane-wine-runs.XXXXXX)
mkdir -p "$work/locales"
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

# hold FILE [ACCESS [SHARING]]: another program holds FILE (hold_file.cpp)
# until release.
hold() {
  coproc holder { exec "$WINE64" "$HOLD_FILE_EXE" "$@"; }
  read -r -t 20 ready <&"${holder[0]}"
  [ "${ready%$'\r'}" = READY ] || fail "the holder did not start: $ready"
}
release() {
  exec {holder[1]}>&-
  wait "$holder_PID"
}

# A BBS node that holds the record open for writing, sharing all of it as
# a DOS program's compatibility mode does: the run is refused, the record
# untouched, where it used to write under the node.
layout node_holds_record
hold bbs/EXITINFO.BBS rw rwd
RA="$dir/bbs" stop '1\r\n' "Permission denied in module FILE     at address 0002:0020" cmd /C echo STARTED
release

# A viewer that reads the template and lets others write: a write channel
# lets others read, so the run goes on.
layout viewer_beside_run
hold 01.DAT r rwd
RA="$dir/bbs" run '1\r\n' cmd /C echo STARTED
expect_status 0
expect_output STARTED
expect_same 01.DAT bbs/EXITINFO.BBS
release

# Two runs at once: one stopped in the middle of a large copy, with the
# template and the record open, while two more start on the same RA. Each
# is refused, on the same template and on the record, and the first then
# finishes with a whole record.
layout two_runs
truncate -s 512M 03.DAT
printf 'the end' >> 03.DAT
rm bbs/EXITINFO.BBS
printf '3\r\n' > first.in
RA="$dir/bbs" "$WINE64" "$MARVANE_EXE" cmd /C echo FIRST STARTED < first.in > first.out 2>&1 &
first=$!
for _ in $(seq 2000); do
  [ -s bbs/EXITINFO.BBS ] && break
  sleep 0.01
done
kill -STOP "$first"
copied=$(stat -c %s bbs/EXITINFO.BBS 2>/dev/null || echo 0)
if [ "$copied" -gt 0 ] && [ "$copied" -lt "$(stat -c %s 03.DAT)" ]; then
  RA="$dir/bbs" stop '3\r\n' "Permission denied in module FILE     at address 0001:0020" cmd /C echo STARTED
  RA="$dir/bbs" run '2\r\n' cmd /C echo STARTED
  expect_status 1
  expect_output "Permission denied in module FILE     at address 0002:0020"
  grep -q STARTED <<<"$out" && fail "the second BBS was started"
else
  fail "the first run was not caught in the middle of its copy ($copied bytes)"
fi
kill -CONT "$first"
wait "$first"
status=$?
out=$(cat first.out)
expect_status 0
expect_output "FIRST STARTED"
expect_same 03.DAT bbs/EXITINFO.BBS

# Ctrl-C with keys from a file in the middle of a large copy (wine makes
# SIGINT the console's Ctrl-C event): the run ends the default way, but
# only once the record is whole, and the BBS does not start.
layout break_during_copy
truncate -s 512M 03.DAT
printf 'the end' >> 03.DAT
rm bbs/EXITINFO.BBS
printf '3\r\n' > keys.in
RA="$dir/bbs" "$WINE64" "$MARVANE_EXE" cmd /C echo STARTED < keys.in > run.out 2>&1 &
running=$!
for _ in $(seq 2000); do
  [ -s bbs/EXITINFO.BBS ] && break
  sleep 0.01
done
copied=$(stat -c %s bbs/EXITINFO.BBS 2>/dev/null || echo 0)
kill -INT "$running"
wait "$running"
out=$(cat run.out)
if [ "$copied" -gt 0 ] && [ "$copied" -lt "$(stat -c %s 03.DAT)" ]; then
  # (Wine's default handling ends the process with status 0, Windows'
  # with STATUS_CONTROL_C_EXIT: the BBS that did not start tells.)
  grep -q STARTED <<<"$out" && fail "the run went on after Ctrl-C and started the BBS"
  expect_same 03.DAT bbs/EXITINFO.BBS
else
  fail "the run was not caught in the middle of its copy ($copied bytes)"
fi

layout read_only_record
chmod a-w bbs/EXITINFO.BBS
RA="$dir/bbs" stop '1\r\n' "Path/File access error in module FILE     at address 0002:0005" cmd /C echo STARTED
chmod u+w bbs/EXITINFO.BBS

layout missing_ra
RA="$dir/nodir" stop '1\r\n' "Path not found in module FILE     at address 0002:0003" cmd /C echo STARTED

# ---------------------------------------------------------------- network names
# RA on a network share: wine keeps \\server\share in dosdevices/unc. The
# run starts on drive C:, where directories of the same names stand as a
# decoy for a name taken from the current drive's root.
share="share$$"
unc="$WINEPREFIX/dosdevices/unc/server/$share"
decoy="$WINEPREFIX/drive_c/server/$share"
on_c="$WINEPREFIX/drive_c/marvane-runs-$$"
# network CASE RA WRITTEN: a login run of user 2 with RA, after which the
# record in directory WRITTEN is the template and every other is as it was.
network() {
  case_name=$1
  local ra=$2 written=$3
  rm -rf "$unc" "$decoy"
  mkdir -p "$unc/bbs" "$decoy/bbs" "$on_c/$case_name"
  cp "$MARVANE_SOURCE"/demo/bbs/EXITINFO.BBS "$unc/bbs/"
  cp "$MARVANE_SOURCE"/demo/bbs/EXITINFO.BBS "$decoy/bbs/"
  cd "$on_c/$case_name" || exit 1
  cp "$MARVANE_SOURCE"/demo/MARVANE.DAT "$MARVANE_SOURCE"/demo/0?.DAT .
  RA="$ra" run '2\r\n' cmd /C echo STARTED
  for record in "$unc/bbs/EXITINFO.BBS" "$decoy/bbs/EXITINFO.BBS"; do
    if [ "$record" = "$written/EXITINFO.BBS" ]; then expect_same 02.DAT "$record"
    else expect_same "$MARVANE_SOURCE"/demo/bbs/EXITINFO.BBS "$record"; fi
  done
}
network unc_ra "\\\\server\\$share\\bbs" "$unc/bbs"
expect_status 0
expect_output STARTED
network long_path_unc_ra "\\\\?\\UNC\\server\\$share\\bbs" "$unc/bbs"
expect_status 0
network long_path_drive_ra "\\\\?\\C:\\server\\$share\\bbs" "$decoy/bbs"
expect_status 0
network device_namespace_ra "\\\\.\\C:\\server\\$share\\bbs" none
expect_status 1
expect_output "Bad file name in module FILE     at address 0002:0000"
grep -q STARTED <<<"$out" && fail "the BBS was started"
cd "$work" || exit 1
rm -rf "$unc" "$decoy" "$on_c"

# ---------------------------------------------------------------- devices
# A reply that names a DOS device is a template nobody prepared: no device
# is opened (NUL would count as an empty template, AUX and COM1 would open a
# serial port and wait on it).
layout device_names
for reply in NUL con Aux COM1 lpt2 PRN 'CONIN$' 'conout$'; do
  case_name="device_names $reply"
  RA="$dir/bbs" stop "$reply\r\n" "File not found in module FILE     at address 0001:0002" cmd /C echo STARTED
done

# Only a name's last part is a device: directories named con, NUL.TXT and
# COM1 on the way to the record are directories like any other.
layout device_named_directories
mkdir -p bbs/con/NUL.TXT/COM1
cp bbs/EXITINFO.BBS bbs/con/NUL.TXT/COM1/
windows_dir=$(printf 'Z:%s' "$dir" | tr / '\\')
RA="$windows_dir\\bbs\\CON\\nul.txt\\com1" run '2\r\n' cmd /C echo STARTED
expect_status 0
expect_output STARTED
expect_same 02.DAT bbs/con/NUL.TXT/COM1/EXITINFO.BBS

# Whatever opens as no disk file (here a link to a character device) is no
# template, no record and no roster.
layout template_on_a_device
ln -s /dev/null 05.DAT
RA="$dir/bbs" stop '5\r\n' "File not found in module FILE     at address 0001:0002" cmd /C echo STARTED
layout record_on_a_device
rm bbs/EXITINFO.BBS && ln -s /dev/null bbs/EXITINFO.BBS
RA="$dir/bbs" stop '1\r\n' "Path/File access error in module FILE     at address 0002:0005" cmd /C echo STARTED
layout roster_on_a_device
rm MARVANE.DAT && ln -s /dev/null MARVANE.DAT
RA="$dir/bbs" stop '1\r\n' "Path/File access error in module FILE     at address 0005:0005" cmd /C echo STARTED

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

# ---------------------------------------------------------------- the command as typed
# The command tail exactly as a Windows prompt hands it over (the launcher
# passes the line; wine would re-quote Unix arguments), run through
# %COMSPEC% /S /C "<command>": what the BBS stand-in, kept under a directory
# with a blank, receives as its arguments.
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# typed INPUT TAIL [unset NAME...]: marvane.exe ($exe) started with the
# command line "marvane.exe TAIL"; the BBS's lines in $bbs_args.
typed() {
  local input=$1 tail=$2; shift 2
  {
    printf '%s\n' "$(winpath "$exe")"
    printf '"%s" %s\n' "$(winpath "$exe")" "$tail"
    for name in "$@"; do printf 'unset %s\n' "$name"; done
  } > launch.txt
  rm -f "$dir/bbs-args.txt"
  out=$(printf '%b' "$input" | BBS_ARGS="$(winpath "$dir/bbs-args.txt")" RA="$dir/bbs" \
        "$WINE64" "$LAUNCH_EXE" "$(winpath "$dir/launch.txt")" 2>&1)
  status=$?
  bbs_args=
  [ ! -f "$dir/bbs-args.txt" ] || bbs_args=$(tr -d '\r' < "$dir/bbs-args.txt")
}
expect_bbs() { [ "$bbs_args" = "$1" ] || fail "the BBS got: $bbs_args, not: $1 (output: $out)"; }

layout command_as_typed
exe=$MARVANE_EXE
mkdir -p "BBS Tools"
cp "$BBS_EXE" "BBS Tools/bbs.exe"
bbs='BBS Tools\bbs.exe'  # in the current directory, so two fit in 124 characters
nl=$'\n'
# Name, tail, what the BBS wrote (a line per start).
rows=(
  "quoted program, quoted argument" "\"$bbs\" --node 1 \"Local console\"" "bbs.exe [--node] [1] [Local console]"
  "two commands with &" "\"$bbs\" first & \"$bbs\" second" "bbs.exe [first]${nl}bbs.exe [second]"
  "a pipe" "echo piped | \"$bbs\" after-pipe" "bbs.exe [after-pipe]"
  "RA expanded by cmd" "\"$bbs\" %RA%" "bbs.exe [$dir/bbs]"
  "an escaped ampersand" "\"$bbs\" a^&b" "bbs.exe [a&b]"
  "an ampersand in quotes" "\"$bbs\" \"a&b\"" "bbs.exe [a&b]"
)
for ((i = 0; i < ${#rows[@]}; i += 3)); do
  typed '1\r\n' "${rows[i + 1]}"
  case_name="command_as_typed: ${rows[i]}"
  expect_status 0
  expect_bbs "${rows[i + 2]}"
done

# With COMSPEC unset the interpreter is the system directory's cmd.exe:
# not a cmd.exe beside marvane.exe and the roster, nor one in the current
# directory, which would run as the interpreter.
layout decoy_interpreter
cp "$MARVANE_EXE" marvane.exe
exe=$dir/marvane.exe
cp "$BBS_EXE" cmd.exe
cp "$BBS_EXE" bbs.exe
typed '1\r\n' 'bbs.exe real' COMSPEC
expect_status 0
expect_bbs "bbs.exe [real]"

# The 124-character limit counts characters: 100 of them with 30 "é" (130
# bytes of UTF-8) run, so do 124; 125 are refused after the copy.
layout command_characters
exe=$MARVANE_EXE
cp "$BBS_EXE" bbs.exe
for length in 100 124 125; do
  # "bbs.exe " is 8 characters.
  argument=$(python3 -c "print('é' * 30 + 'x' * ($length - 30 - 8), end='')")
  typed '1\r\n' "bbs.exe $argument"
  case_name="command_characters: $length characters"
  if [ "$length" -le 124 ]; then
    expect_status 0
    expect_bbs "bbs.exe [$argument]"
  else
    expect_status 1
    expect_output "Illegal function call in module HANDOFF  at address 0000:0000"
    [ -z "$bbs_args" ] || fail "a 125-character command was started: $bbs_args"
  fi
done

# Redirected input that ends before a reply.
layout input_ends
RA="$dir/bbs" stop '' "Input past end of file in module CONSOLE  at address 0000:0000"

# ---------------------------------------------------------------- help
# The usage text is the Windows one: its interpreter, quoting and manual.
layout help
run '' --help
expect_status 0
expect_output 'Usage: marvane [BBS start command ...]'
expect_output 'as %COMSPEC% /S /C "<command>", which keeps every quote inside it'
expect_output 'marvane "C:\Program Files\BBS\bbs.exe" "Node 1"'
expect_output 'cmd.exe of the Windows system directory'
expect_output '(\\server\share\BBS)'
expect_output 'The full manual: marvane.html, beside marvane.exe'
expect_crlf
for posix in /bin/sh 'with -c' 'man marvane'; do
  grep -qF -- "$posix" <<<"$out" && fail "the usage text says \"$posix\""
done

# Standard error a duplicate of standard output's handle (2>&1 at a Windows
# prompt, as "| more" after it sees): one stream, so the report is there
# once. (A Unix shell's 2>&1 gives wine two descriptors, which it makes two
# objects of: no Windows situation.)
layout errors_as_output
marvane_windows=$(printf 'Z:%s' "$MARVANE_EXE" | tr / '\\')
out=$(printf '7\r\n' | "$WINE64" "$ERRORS_AS_OUTPUT_EXE" "$marvane_windows")
status=$?
expect_status 1
reports=$(grep -c "File not found in module FILE     at address 0001:0002" <<<"$out")
[ "$reports" = 1 ] || fail "the report $reports times, not once: $out"

# ---------------------------------------------------------------- code pages
# Keys from a file in the console's input code page, as cmd's echo writes
# them (chcp 437: "José" is 4A 6F 73 82), beside valid UTF-8: under wine with
# redirected streams GetConsoleCP() is 0 and GetOEMCP() says the set, 437
# here. Each byte that is no UTF-8 is a character of it, never dropped.
layout code_page_437
rm MARVANE.DAT
run 'Jos\x82\r\nJos\xc3\xa9\r\n\x9b\xf5 \xc4\xdb\r\n\r\n'
expect_status 0
expect_output "Jos$(printf '\xc3\xa9')"
printf 'Jos\x82\r\n1\r\nJos\x82\r\n2\r\n\x9b\xf5 \xc4\xdb\r\n3\r\n' > expected.dat
expect_same expected.dat MARVANE.DAT
[ "$(printf '%s' "$out" | tr -cd '\a' | wc -c)" = 0 ] || fail "a byte of code page 437 was refused: $out"

# A German locale gives wine code page 850, whose bytes differ from 437's:
# 9B is "ø" (none in code page 437: a beep), F5 "§" (code page 437's 21),
# and the same byte's UTF-8 form is still UTF-8. Wine takes the locale only
# where the C library has it: one made for the run.
layout code_page_850
rm MARVANE.DAT
if [ -f /usr/share/i18n/charmaps/UTF-8.gz ] && localedef --no-archive -c -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" >/dev/null 2>&1 ||
   [ -f "$work/locales/de_DE.UTF-8/LC_CTYPE" ]; then
  out=$(printf '\x9b\xf5\x82\xc3\xa9\r\n\r\n' | env -u LC_ALL -u LC_CTYPE LANG=de_DE.UTF-8 LOCPATH="$work/locales" "$WINE64" "$MARVANE_EXE" 2>&1)
  status=$?
  expect_status 0
  printf '\x15\x82\x82\r\n1\r\n' > expected.dat
  expect_same expected.dat MARVANE.DAT
  [ "$(printf '%s' "$out" | tr -cd '\a' | wc -c)" = 1 ] || fail "not one beep for the one character without a code page 437 form: $out"
else
  echo "SKIP [code_page_850]: localedef cannot make de_DE.UTF-8 (Debian's package locales has its sources)"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "All redirected runs under wine passed"
