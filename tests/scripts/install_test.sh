#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the files land where man(1) and
# a sysop look for them, and the installed program runs the installed demo
# the way the README tells a new user to (a copy of the demo, RA naming its
# bbs directory).
set -euo pipefail
source_dir=${MARVANE_SOURCE:?MARVANE_SOURCE names the source tree}
build=${MARVANE_BUILD:?MARVANE_BUILD names a configured build}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

# --- layout
marvane=$prefix/bin/marvane
[ -x "$marvane" ] || fail "no executable bin/marvane"
cmp -s "$prefix/share/man/man1/marvane.1" "$source_dir/man/marvane.1" || fail "share/man/man1/marvane.1 differs from man/marvane.1"
if command -v man >/dev/null; then
  found=$(man --manpath="$prefix/share/man" -w marvane 2>/dev/null || true)
  [ "$found" = "$prefix/share/man/man1/marvane.1" ] || fail "man does not find the installed page: '$found'"
fi
demo=$prefix/share/doc/marvane/demo
diff -r "$source_dir/demo" "$demo" >&2 || fail "the installed demo differs from demo/"
[ -f "$prefix/share/doc/marvane/README.md" ] || fail "no share/doc/marvane/README.md"
# Nothing beyond the program, its page and its documentation.
(cd "$prefix" && find . -type f | sort) | grep -Ev '^\./(bin/marvane|share/man/man1/marvane\.1|share/doc/marvane/.*)$' &&
  fail "unexpected installed files"

# A staged install (DESTDIR), as distribution packaging does it.
DESTDIR=$work/stage cmake --install "$build" --prefix /usr/local >/dev/null 2>&1 || fail "DESTDIR install"
[ -x "$work/stage/usr/local/bin/marvane" ] || fail "DESTDIR install has no usr/local/bin/marvane"

# --- the installed program on a copy of the installed demo, through the
# target's emulator when it was cross-built (MARVANE_EMULATOR, words).
read -r -a emulator <<<"${MARVANE_EMULATOR:-}"
# run <name> <reply bytes> <start command ...>: fresh copy in $copy, output in
# $out, exit status in $status.
run() {
  local name=$1 reply=$2
  shift 2
  copy=$work/$name
  cp -R "$demo" "$copy"
  out=$work/$name.out
  status=0
  (cd "$copy" && printf "$reply" | RA="$copy/bbs" ${emulator[@]+"${emulator[@]}"} "$marvane" "$@" >"$out" 2>&1) || status=$?
}

run first '1\n' 'cat "$RA/EXITINFO.BBS"'
[ "$status" -eq 0 ] || fail "first: exit status $status"
for line in '(01) Mira Sysop' '(02) Jon Cosysop' '(03) Guest User' 'Please Wait, Loading The BBS..'; do
  grep -qF "$line" "$out" || fail "first: no '$line' in the output"
done
grep -qF 'DEMO-EXITINFO user=01 name=Mira Sysop' "$out" || fail "first: the BBS did not see user 01's record"
cmp -s "$copy/01.DAT" "$copy/bbs/EXITINFO.BBS" || fail "first: EXITINFO.BBS is not 01.DAT"

# The demo BBS itself, with a start command whose inner quotes must survive.
run third '3\n' 'sh bbs/demobbs.sh --node 1 "Local console"'
[ "$status" -eq 0 ] || fail "third: exit status $status"
grep -qF 'handed me the record of user 03: Guest User' "$out" || fail "third: the demo BBS did not get user 03"
grep -qF '[Local console]' "$out" || fail "third: the quoted argument was split"
grep -qF 'Started with 3 argument(s)' "$out" || fail "third: the demo BBS got the wrong arguments"

# A number without a template: stopped before anything is touched.
run unlisted '7\n' 'touch started'
[ "$status" -eq 1 ] || fail "unlisted: exit status $status, want 1"
grep -qF 'File not found' "$out" || fail "unlisted: no 'File not found'"
[ ! -e "$copy/started" ] || fail "unlisted: the BBS was started"
[ ! -e "$copy/07.DAT" ] || fail "unlisted: an empty 07.DAT was made"
cmp -s "$demo/bbs/EXITINFO.BBS" "$copy/bbs/EXITINFO.BBS" || fail "unlisted: EXITINFO.BBS was changed"

# Enter alone quits, touching nothing.
run quit '\n' 'touch started'
[ "$status" -eq 0 ] || fail "quit: exit status $status"
[ ! -e "$copy/started" ] || fail "quit: the BBS was started"
diff -r "$demo" "$copy" >&2 || fail "quit: the demo files changed"

if [ "$failures" -gt 0 ]; then
  for f in "$work"/*.out; do echo "--- $(basename "$f")"; cat "$f"; done >&2
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "install OK"
