#!/usr/bin/env bash
# The Debian package's Depends as cmake/deb-depends.sh reads it from a
# program (the cross-built packages, and any package built without dpkg-dev):
# small programs linked against stub libraries whose version scripts give
# the symbol versions, so that a program can ask for a C library newer than
# the build machine's, as a build on a newer release does (GLIBC_2.38 on
# Debian 13, where Debian 12 has 2.36).
set -euo pipefail
source_dir=${MARVANE_SOURCE:?MARVANE_SOURCE names the source tree}
script=$source_dir/cmake/deb-depends.sh
cc=${CC:-gcc}
command -v "$cc" >/dev/null || { echo "FAIL: no C compiler ($cc)" >&2; exit 1; }
command -v readelf >/dev/null || { echo "FAIL: no readelf (apt-get install binutils)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A stub library: SONAME, its version script, its functions.
stub() {
  local soname=$1 map=$2
  shift 2
  printf '%s\n' "$map" >"$work/$soname.map"
  : >"$work/$soname.c"
  for function in "$@"; do echo "int $function(void) { return 0; }" >>"$work/$soname.c"; done
  "$cc" -shared -fPIC -nostdlib -Wl,-soname,"$soname" -Wl,--version-script="$work/$soname.map" \
    -o "$work/$soname" "$work/$soname.c"
}
stub libc.so.6 'GLIBC_2.4 { global: old_call; local: *; };
GLIBC_2.38 { global: new_call; } GLIBC_2.4;' old_call new_call
stub libtinfo.so.6 'NCURSES6_TINFO_5.0.19991023 { global: tinfo_call; local: *; };' tinfo_call
stub libelsewhere.so.1 'ELSEWHERE_1 { global: elsewhere_call; local: *; };' elsewhere_call

# A program that calls the given functions, linked against the given stubs
# alone (it is only read, never run).
program() {
  local name=$1 libraries=$2
  shift 2
  {
    for function in "$@"; do echo "int $function(void);"; done
    echo "void _start(void) {"
    for function in "$@"; do echo "  $function();"; done
    echo "}"
  } >"$work/$name.c"
  local link=()
  for library in $libraries; do link+=("$work/$library"); done
  "$cc" -nostdlib -fno-stack-protector -o "$work/$name" "$work/$name.c" "${link[@]}"
}

# name | stubs linked | functions called | Depends wanted ("fails": refused)
rows=(
  "newer_c_library|libc.so.6|new_call old_call|libc6 (>= 2.38)"
  "older_version_only|libc.so.6|old_call|libc6 (>= 2.4)"
  "terminal_library|libc.so.6 libtinfo.so.6|old_call tinfo_call new_call|libc6 (>= 2.38), libtinfo6 (>= 6)"
  "unknown_library|libc.so.6 libelsewhere.so.1|old_call elsewhere_call|fails"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name libraries functions want <<<"$row"
  # shellcheck disable=SC2086
  program "$name" "$libraries" $functions
  status=0
  got=$(bash "$script" "$work/$name" 2>"$work/$name.err") || status=$?
  if [ "$want" = fails ]; then
    [ "$status" -ne 0 ] || fail "$name: Depends '$got', want a refusal"
    grep -qF libelsewhere.so.1 "$work/$name.err" || fail "$name: the refusal does not name the library: $(cat "$work/$name.err")"
  else
    [ "$status" -eq 0 ] || fail "$name: exit status $status: $(cat "$work/$name.err")"
    [ "$got" = "$want" ] || fail "$name: Depends '$got', want '$want'"
  fi
done

# The C++ runtime, when it is not linked in, at the compiler's version.
stub libstdc++.so.6 'GLIBCXX_3.4 { global: cxx_call; local: *; };' cxx_call
program shared_runtime "libc.so.6 libstdc++.so.6" old_call cxx_call
got=$(bash "$script" "$work/shared_runtime" 12)
[ "$got" = "libc6 (>= 2.4), libstdc++6 (>= 12)" ] || fail "shared_runtime: Depends '$got'"

if [ "$failures" -gt 0 ]; then echo "$failures failure(s)" >&2; exit 1; fi
echo "deb-depends.sh: ${#rows[@]} programs and the shared C++ runtime named as wanted"
