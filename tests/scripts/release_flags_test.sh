#!/usr/bin/env bash
# The release preset's flags, configured three ways (nothing is built): with
# a dpkg-buildflags that gives flags Debian 12 lacks, which must reach
# the build while its -g, -O2 and prefix map do not; without dpkg-buildflags,
# which gives Debian 12's hardening flags; and with flags of the user's own,
# which stay as given. The package test checks the machine's real flags.
set -euo pipefail
source_dir=${MARVANE_SOURCE:?MARVANE_SOURCE names the source tree}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
# Configures the release preset in $work/$1 with the other arguments; prints
# the compile flags and the link flags it chose, one line each.
configure() {
  local dir=$work/$1
  shift
  if ! cmake -S "$source_dir" --preset release -B "$dir" "${generator[@]}" "$@" >"$dir.log" 2>&1; then
    cat "$dir.log" >&2
    fail "the configure in $dir"
    return
  fi
  sed -n 's/^CMAKE_CXX_FLAGS:[A-Z]*=//p' "$dir/CMakeCache.txt"
  sed -n 's/^CMAKE_EXE_LINKER_FLAGS:[A-Z]*=//p' "$dir/CMakeCache.txt"
}
expect() {
  local what=$1 got=$2 want=$3
  [ "$got" = "$want" ] || fail "$what:"$'\n'"  got:  $got"$'\n'"  want: $want"
}

# A dpkg-buildflags of a later Debian (flags Debian 12 does not give), which
# also checks what it was asked.
cat >"$work/dpkg-buildflags" <<'EOF'
#!/bin/sh
[ "$DEB_BUILD_MAINT_OPTIONS" = hardening=+all ] || { echo "DEB_BUILD_MAINT_OPTIONS=$DEB_BUILD_MAINT_OPTIONS" >&2; exit 1; }
case "$1 $2" in
  "--get CPPFLAGS") echo "-Wdate-time -D_FORTIFY_SOURCE=3" ;;
  "--get CXXFLAGS") echo "-g -O2 -ffile-prefix-map=$PWD=. -fstack-protector-strong -fstack-clash-protection -Wformat" ;;
  "--get LDFLAGS") echo "-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack" ;;
  *) exit 2 ;;
esac
EOF
chmod +x "$work/dpkg-buildflags"
map="-ffile-prefix-map=$source_dir=."

mapfile -t got < <(configure later -DMARVANE_DPKG_BUILDFLAGS="$work/dpkg-buildflags")
expect "compile flags from dpkg-buildflags" "${got[0]:-}" \
  "-Wdate-time -D_FORTIFY_SOURCE=3 -fstack-protector-strong -fstack-clash-protection -Wformat $map -fPIE"
expect "link flags from dpkg-buildflags" "${got[1]:-}" "-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack -pie"

mapfile -t got < <(configure without -DMARVANE_DPKG_BUILDFLAGS="$work/no-dpkg-buildflags")
expect "compile flags without dpkg-buildflags" "${got[0]:-}" \
  "-Wdate-time -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security $map -fPIE"
expect "link flags without dpkg-buildflags" "${got[1]:-}" "-Wl,-z,relro -Wl,-z,now -pie"

mapfile -t got < <(configure own -DMARVANE_DPKG_BUILDFLAGS="$work/dpkg-buildflags" -DCMAKE_CXX_FLAGS=-O1)
expect "the user's own compile flags" "${got[0]:-}" "-O1"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "release flags: from dpkg-buildflags, Debian 12's without it, the user's own kept"
