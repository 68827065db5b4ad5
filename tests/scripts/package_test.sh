#!/usr/bin/env bash
# The Debian package: CPack builds it from the test build (into a temporary
# directory, so the build tree gets no package files). It must hold the
# program and the compressed manual page under /usr, the demo byte for byte,
# nothing outside /usr, and control fields dpkg accepts.
set -euo pipefail
source_dir=${MARVANE_SOURCE:?MARVANE_SOURCE names the source tree}
build=${MARVANE_BUILD:?MARVANE_BUILD names a configured build}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in cpack dpkg dpkg-deb gzip; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (apt-get install dpkg cmake)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
version=$(sed -n 's/^project(marvane VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb=$work/out/marvane_${version}_${arch}.deb
[ -f "$deb" ] || { ls -l "$work/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# --- control fields
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = marvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), want $version"
[ "$version" = 1.10 ] || fail "project version $version, the program says 1.10"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture), want $arch"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Section)" ] || fail "no Section"
[ -n "$(field Installed-Size)" ] || fail "no Installed-Size"
description=$(field Description)
summary=$(head -n 1 <<<"$description")
long=$(tail -n +2 <<<"$description")
[ -n "$summary" ] && [ "${#summary}" -le 80 ] || fail "Description summary: '$summary'"
[ "$(wc -l <<<"$long")" -ge 3 ] || fail "no long Description"
grep -qF "$summary" <<<"$long" && fail "the long Description repeats the summary"
# Every line of the long description is a continuation line of the field.
dpkg-deb --info "$deb" control | sed -n '/^Description:/,/^[A-Z]/p' | sed '1d;/^[A-Z]/d' |
  grep -v '^ ' && fail "a Description line does not start with a blank"
depends=$(field Depends)
dependency='[a-z0-9][a-z0-9.+-]+( \((>=|<=|=|<<|>>) [0-9][A-Za-z0-9.+~:-]*\))?'
[[ $depends =~ ^$dependency(,\ $dependency)*$ ]] || fail "Depends is not a dependency list: '$depends'"
for library in libc6; do
  [[ ", $depends" == *", $library ("* ]] || fail "Depends lacks a versioned $library: '$depends'"
done

# --- file list
dpkg-deb --contents "$deb" >"$work/contents"
list() { awk '{ print $NF }' "$work/contents"; }
for path in ./usr/bin/marvane ./usr/share/man/man1/marvane.1.gz ./usr/share/doc/marvane/copyright \
            ./usr/share/doc/marvane/README.md ./usr/share/doc/marvane/demo/MARVANE.DAT \
            ./usr/share/doc/marvane/demo/01.DAT ./usr/share/doc/marvane/demo/bbs/demobbs.sh; do
  list | grep -qxF "$path" || fail "the package lacks $path"
done
list | grep -v '^\./usr/' | grep -v '^\./$' && fail "files outside /usr"
list | grep -qxF ./usr/share/man/man1/marvane.1 && fail "an uncompressed manual page"
grep -E '^-rwxr-xr-x root/root .* \./usr/bin/marvane$' "$work/contents" >/dev/null ||
  fail "usr/bin/marvane is not root-owned mode 755: $(grep 'usr/bin/marvane' "$work/contents")"
# Documentation, the demo BBS included, is never executable once installed.
awk '$NF ~ /^\.\/usr\/share\// && $1 ~ /^-.*x/' "$work/contents" | grep . && fail "executable files under /usr/share"

# --- contents
dpkg-deb --extract "$deb" "$work/root"
page=$work/root/usr/share/man/man1/marvane.1.gz
gzip -dc "$page" | cmp -s - "$source_dir/man/marvane.1" || fail "the packaged manual page differs from man/marvane.1"
# gzip -n: no file name and no time stamp, so the package is reproducible.
[ "$(od -An -tx1 -j3 -N5 "$page" | tr -d ' ')" = 0000000000 ] || fail "marvane.1.gz carries a name or time stamp"
diff -r "$source_dir/demo" "$work/root/usr/share/doc/marvane/demo" >&2 || fail "the packaged demo differs from demo/"
if command -v file >/dev/null; then
  description=$(file -b "$work/root/usr/bin/marvane")
  [[ $description == ELF* ]] || fail "usr/bin/marvane is no ELF program: $description"
  [[ $description == *", stripped"* ]] || fail "usr/bin/marvane is not stripped: $description"
fi

if [ "$failures" -gt 0 ]; then echo "$failures failure(s)" >&2; exit 1; fi
echo "package OK: $(basename "$deb"), Depends: $depends"
