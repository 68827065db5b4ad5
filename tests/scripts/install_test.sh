#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the files land where man(1) and
# a sysop look for them, and the installed program runs the installed demo
# the way the README tells a new user to (a copy of the demo, RA naming its
# bbs directory). The README's own lines for `cmake --install` system-wide
# and into ~/.local, and their removal lines, install and remove cleanly; so
# does the package made from this build.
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

# --- the README's ways to install with `cmake --install`, each with its
# removal line, run as the README gives them: system-wide (staged with
# DESTDIR, the prefix being the build's default /usr/local) and into
# ~/.local (HOME a temporary directory). The removal takes away every file
# that the install made and nothing beside it.
readme_line() {  # the README's one line that matches the regular expression $1
  local lines
  lines=$(grep -E -- "$1" "$source_dir/README.md" || true)
  if [ -n "$lines" ] && [ "$(echo "$lines" | wc -l)" = 1 ]; then echo "$lines"; fi
}
installed_files() { (cd "$1" && find . -type f | sort); }
way() {  # way <name> <root of the files> <install line> <removal line>
  local name=$1 root=$2 install_line=$3 remove_line=$4 before after f
  mkdir -p "$root/bin" "$root/share/doc/other"
  echo keep >"$root/bin/other"
  echo keep >"$root/share/doc/other/README"
  before=$(installed_files "$root")
  if ! (eval "${install_line//build-release/\"\$build\"}") >"$work/$name.out" 2>&1; then
    fail "$name: the install line failed: $install_line"
    return 0
  fi
  for f in bin/marvane share/man/man1/marvane.1 share/doc/marvane/README.md share/doc/marvane/demo/MARVANE.DAT \
           share/doc/marvane/demo/dosbox/dosbox.conf; do
    [ -f "$root/$f" ] || fail "$name: no $f after: $install_line"
  done
  if [ "$name" = yourself ] && command -v man >/dev/null; then
    # man finds the page through PATH alone once ~/.local/bin is on it.
    f=$(env -u MANPATH PATH="$root/bin:$PATH" man -w marvane 2>/dev/null || true)
    [ "$f" = "$root/share/man/man1/marvane.1" ] || fail "$name: with $root/bin on PATH, man finds '$f'"
  fi
  (eval "$remove_line") >>"$work/$name.out" 2>&1 || fail "$name: the removal line failed: $remove_line"
  after=$(installed_files "$root")
  [ "$after" = "$before" ] || fail "$name: the removal does not leave the files as before the install:
$(diff <(echo "$before") <(echo "$after"))"
}
system_install=$(readme_line '^cmake --install build-release$')
system_remove=$(readme_line '^rm -rf /usr/local/bin/marvane ')
if [ -n "$system_install" ] && [ -n "$system_remove" ]; then
  system_root=$work/system
  DESTDIR=$system_root way system-wide "$system_root/usr/local" "$system_install" \
    "${system_remove//\/usr\/local\//$system_root/usr/local/}"
else
  fail "the README has not one system-wide install line and one removal line: '$system_install' '$system_remove'"
fi
user_install=$(readme_line '^cmake --install build-release --prefix ~/\.local$')
user_remove=$(readme_line '^rm -rf ~/\.local/bin/marvane ')
if [ -n "$user_install" ] && [ -n "$user_remove" ]; then
  mkdir "$work/home"
  HOME=$work/home way yourself "$work/home/.local" "$user_install" "$user_remove"
else
  fail "the README has not one install line and one removal line for ~/.local: '$user_install' '$user_remove'"
fi

# The package's way: made from this build by cpack, then installed and
# removed with dpkg -i and dpkg -r, as the README's lines do with apt, in a
# dpkg root of its own (no root needed, the machine's own dpkg untouched).
# The removal leaves nothing of it behind.
if command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null; then
  package_root=$work/package-root
  mkdir -p "$package_root/var/lib/dpkg/info" "$package_root/var/lib/dpkg/updates"
  : >"$package_root/var/lib/dpkg/status"
  # dpkg looks for ldconfig and start-stop-daemon on the PATH, which for an
  # ordinary user often lacks the sbin directories.
  dpkg_here() {
    HOME=$work PATH="$PATH:/usr/sbin:/sbin" dpkg --root="$package_root" --log=/dev/null --force-not-root \
      --force-depends --force-architecture "$@" >>"$work/package.out" 2>&1
  }
  if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/package.out" 2>&1; then
    fail "package: cpack failed"
  elif ! dpkg_here -i "$work"/package/marvane_*.deb; then
    fail "package: dpkg -i failed"
  else
    for f in usr/bin/marvane usr/share/man/man1/marvane.1.gz usr/share/doc/marvane/demo/MARVANE.DAT; do
      [ -f "$package_root/$f" ] || fail "package: no $f after dpkg -i"
    done
    dpkg_here -r marvane || fail "package: dpkg -r failed"
    left=$(cd "$package_root" && find . -path ./var/lib/dpkg -prune -o -type f -print)
    [ -z "$left" ] || fail "package: dpkg -r left files behind: $left"
  fi
fi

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
