#!/usr/bin/env bash
# The Debian package, made as the README makes it: a build of its own from
# the `release` preset (the test build may be a sanitizer build, and does not
# carry the hardening flags), packaged by CPack in a temporary directory. It
# must have Debian's hardening flags, hold the program, the compressed manual
# page and changelog under /usr, the demo byte for byte, nothing outside
# /usr, control fields dpkg accepts, and give lintian nothing to say, down to
# its pedantic tags.
#
#   package_test.sh [ARCH]
#
# ARCH is a Debian architecture (default: the build machine's). Another one
# is cross-built with its toolchain file (cmake/linux-ARCH.cmake) and that
# architecture's hardening flags (DEB_HOST_ARCH=ARCH dpkg-buildflags); its
# Depends are read from the program by cmake/deb-depends.sh (no package of
# the target's is installed here), and name the target system's own
# packages, never the cross toolchain's. With MARVANE_PACKAGE_DIR set, the
# checked package is kept there.
set -euo pipefail
source_dir=${MARVANE_SOURCE:?MARVANE_SOURCE names the source tree}
build_arch=$(dpkg --print-architecture)
arch=${1:-$build_arch}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in cmake cpack dpkg dpkg-deb dpkg-buildflags gzip lintian; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (apt-get install cmake dpkg-dev lintian)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
build=$work/build
# The flags a Debian package of that architecture is built with: all the
# hardening ones. The optimisation and debug flags are the build type's, the
# prefix map names another directory.
hardening() {
  DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1" |
    tr ' ' '\n' | grep -Ev '^(-g|-O.*|-ffile-prefix-map=.*)?$' || true
}
configure=(--preset release)
if [ "$arch" != "$build_arch" ]; then
  toolchain=$source_dir/cmake/linux-$arch.cmake
  [ -f "$toolchain" ] || { echo "FAIL: no toolchain file for $arch ($toolchain)" >&2; exit 1; }
  flags="$(hardening CPPFLAGS | tr '\n' ' ')$(hardening CXXFLAGS | tr '\n' ' ')-ffile-prefix-map=$source_dir=. -fPIE"
  configure=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$(hardening LDFLAGS | tr '\n' ' ')-pie")
  # The target's libraries that the test build unpacked (tools/cross.sh)
  # are the package build's too.
  if [ -n "${MARVANE_BUILD:-}" ] && [ -d "$MARVANE_BUILD/target-root" ]; then
    configure+=(-DMARVANE_CROSS_TARGET_ROOT="$MARVANE_BUILD/target-root")
  fi
fi
if ! { cmake -S "$source_dir" "${configure[@]}" -B "$build" "${generator[@]}" &&
       cmake --build "$build" --parallel 4 &&
       cpack --config "$build/CPackConfig.cmake" -B "$work/out"; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "FAIL: the release build or cpack" >&2
  exit 1
fi
version=$(sed -n 's/^project(marvane VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
deb=$work/out/marvane_${version}_${arch}.deb
[ -f "$deb" ] || { ls -l "$work/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# --- the build's flags: Debian's hardening flags of that architecture, all
# of them. Debian's default leaves out -z now (hardening=+all adds it); PIE
# is the compiler's default there, and lintian checks it on the binary.
grep '"command":' "$build/compile_commands.json" >"$work/compiles"
[ -s "$work/compiles" ] || fail "no compile commands in $build/compile_commands.json"
for flag in $(hardening CPPFLAGS) $(hardening CXXFLAGS); do
  grep -vF -- " $flag " "$work/compiles" >/dev/null && fail "a compile without $flag"
done
linker_flags=" $(sed -n 's/^CMAKE_EXE_LINKER_FLAGS:[A-Z]*=//p' "$build/CMakeCache.txt") "
for flag in $(hardening LDFLAGS); do
  [[ $linker_flags == *" $flag "* ]] || fail "the program is linked without $flag:$linker_flags"
done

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
for library in libc6 libtinfo6; do
  [[ ", $depends" == *", $library ("* ]] || fail "Depends lacks a versioned $library: '$depends'"
done
[[ $depends == *-cross* ]] && fail "Depends names a cross toolchain's package: '$depends'"

# --- file list
dpkg-deb --contents "$deb" >"$work/contents"
list() { awk '{ print $NF }' "$work/contents"; }
for path in ./usr/bin/marvane ./usr/share/man/man1/marvane.1.gz ./usr/share/doc/marvane/copyright \
            ./usr/share/doc/marvane/changelog.gz \
            ./usr/share/doc/marvane/README.md ./usr/share/doc/marvane/demo/MARVANE.DAT \
            ./usr/share/doc/marvane/demo/01.DAT ./usr/share/doc/marvane/demo/bbs/demobbs.sh; do
  list | grep -qxF "$path" || fail "the package lacks $path"
done
list | grep -v '^\./usr/' | grep -v '^\./$' && fail "files outside /usr"
list | grep -qxF ./usr/share/man/man1/marvane.1 && fail "an uncompressed manual page"
list | grep -qxF ./usr/share/doc/marvane/changelog && fail "an uncompressed changelog"
grep -E '^-rwxr-xr-x root/root .* \./usr/bin/marvane$' "$work/contents" >/dev/null ||
  fail "usr/bin/marvane is not root-owned mode 755: $(grep 'usr/bin/marvane' "$work/contents")"
# Documentation, the demo BBS included, is never executable once installed.
awk '$NF ~ /^\.\/usr\/share\// && $1 ~ /^-.*x/' "$work/contents" | grep . && fail "executable files under /usr/share"

# --- contents
dpkg-deb --extract "$deb" "$work/root"
page=$work/root/usr/share/man/man1/marvane.1.gz
changelog=$work/root/usr/share/doc/marvane/changelog.gz
gzip -dc "$page" | cmp -s - "$source_dir/man/marvane.1" || fail "the packaged manual page differs from man/marvane.1"
gzip -dc "$changelog" | cmp -s - "$source_dir/CHANGELOG" || fail "the packaged changelog differs from CHANGELOG"
# gzip -n: no file name and no time stamp, so the package is reproducible.
for compressed in "$page" "$changelog"; do
  [ "$(od -An -tx1 -j3 -N5 "$compressed" | tr -d ' ')" = 0000000000 ] ||
    fail "$(basename "$compressed") carries a name or time stamp"
done
# The newest entry is this version's: a release without its entry, or with
# the project version left behind, shows here.
latest=$(sed -n '1s/^marvane (\([^)]*\)) .*/\1/p' "$source_dir/CHANGELOG")
[ "$latest" = "$version" ] || fail "the newest CHANGELOG entry is '$latest', the project version $version"
diff -r "$source_dir/demo" "$work/root/usr/share/doc/marvane/demo" >&2 || fail "the packaged demo differs from demo/"
if command -v file >/dev/null; then
  description=$(file -b "$work/root/usr/bin/marvane")
  [[ $description == ELF* ]] || fail "usr/bin/marvane is no ELF program: $description"
  [[ $description == *", stripped"* ]] || fail "usr/bin/marvane is not stripped: $description"
fi
# The program is one of that architecture: its ELF machine, and for the two
# 32-bit ARM ones the floating-point calling convention (armhf passes floats
# in VFP registers, armel does not).
if command -v readelf >/dev/null; then
  program=$work/root/usr/bin/marvane
  machine=$(LC_ALL=C readelf -h "$program" | sed -n 's/^ *Machine: *//p')
  case $arch in
    amd64) want='Advanced Micro Devices X86-64' ;;
    i386) want='Intel 80386' ;;
    armel | armhf) want=ARM ;;
    arm64) want=AArch64 ;;
    s390x) want='IBM S/390' ;;
    *) want=$machine ;;
  esac
  [ "$machine" = "$want" ] || fail "usr/bin/marvane is for '$machine', the package for $arch"
  vfp=$(LC_ALL=C readelf -A "$program" | grep -c 'Tag_ABI_VFP_args: VFP registers' || true)
  [ "$arch" != armhf ] || [ "$vfp" -gt 0 ] || fail "the armhf program does not pass floats in VFP registers"
  [ "$arch" != armel ] || [ "$vfp" -eq 0 ] || fail "the armel program passes floats in VFP registers"
fi

# --- lintian, every tag shown (pedantic and informational too), overrides
# ignored: any tag fails (but the one below).
status=0
# spelling-error-in-binary is left out: it reads words out of the machine
# code, and which runs of bytes look like a misspelt word ("nam", "ment")
# differs from one architecture and build to the next.
lintian --pedantic --display-info --no-override --fail-on error,warning,info,pedantic \
  --suppress-tags spelling-error-in-binary "$deb" \
  >"$work/lintian.out" 2>"$work/lintian.err" || status=$?
if [ -s "$work/lintian.out" ] || [ "$status" -ne 0 ]; then
  cat "$work/lintian.out" >&2
  grep -v 'running with root privileges is not recommended' "$work/lintian.err" >&2 || true
  fail "lintian (exit status $status)"
fi

if [ "$failures" -gt 0 ]; then echo "$failures failure(s)" >&2; exit 1; fi
if [ -n "${MARVANE_PACKAGE_DIR:-}" ]; then
  mkdir -p "$MARVANE_PACKAGE_DIR"
  cp "$deb" "$MARVANE_PACKAGE_DIR/"
fi
echo "package OK: $(basename "$deb"), Depends: $depends, lintian clean"
