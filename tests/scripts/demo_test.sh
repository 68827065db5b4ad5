#!/usr/bin/env bash
# tools/demo.sh, as a new user runs it, on the test build's program: it copies
# the demo to a fresh directory, points RA at the copy's bbs directory, and
# the demo BBS says whose record it was handed. The committed demo stays as
# it is.
set -euo pipefail
source_dir=${MARVANE_SOURCE:?MARVANE_SOURCE names the source tree}
binary=${MARVANE_BINARY:?MARVANE_BINARY names the program}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
before=$(cd "$source_dir" && find demo -type f -exec sha256sum {} + | sort)

status=0
printf '2\n\n' | TMPDIR=$work MARVANE_BINARY=$binary bash "$source_dir/tools/demo.sh" >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
grep -qF '(02) Jon Cosysop' "$work/out" || fail "no menu"
grep -qF 'handed me the record of user 02: Jon Cosysop' "$work/out" || fail "the demo BBS did not get user 02"
grep -qF '[Local console]' "$work/out" || fail "the quoted argument of the start command was split"
copies=("$work"/marvane-demo.*)
[ ${#copies[@]} -eq 1 ] && [ -d "${copies[0]}" ] || fail "no single fresh copy of the demo under TMPDIR"
cmp -s "${copies[0]}/02.DAT" "${copies[0]}/bbs/EXITINFO.BBS" || fail "the copy's EXITINFO.BBS is not 02.DAT"
after=$(cd "$source_dir" && find demo -type f -exec sha256sum {} + | sort)
[ "$before" = "$after" ] || fail "the committed demo files changed"

if [ "$failures" -gt 0 ]; then cat "$work/out" >&2; echo "$failures failure(s)" >&2; exit 1; fi
echo "demo OK"
