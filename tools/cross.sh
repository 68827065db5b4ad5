#!/usr/bin/env bash
# Builds Marvane for other Linux architectures with Debian's cross
# compilers, runs each one's whole test suite (i386 on this amd64 machine
# itself, the others under qemu-user) and packages it, the package checked
# like the native one (tests/scripts/package_test.sh, lintian included).
#
#   tools/cross.sh [-p N] TARGET...|all
#
# TARGET is i386, armel, armhf, arm64 or s390x (all: every one). The
# targets are built and tested one after another, or N side by side with
# -p N. Each target's build is build-TARGET/, its package goes to
# build-packages/. Installs what it is missing when run as root on Debian
# (the cross compiler, which brings the C library and C++ runtime that the
# programs are linked against, and qemu-user); otherwise says what to
# install. The target's libraries that the tests need are its Debian
# packages, fetched and unpacked into the target's build directory.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(i386 armel armhf arm64 s390x)
side_by_side=1
if [ "${1:-}" = -p ]; then
  side_by_side=${2:?-p needs a number}
  shift 2
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  echo "usage: tools/cross.sh [-p N] TARGET...|all (targets: ${all_targets[*]})" >&2
  exit 2
fi
[ "${targets[*]}" = all ] && targets=("${all_targets[@]}")

# The compiler's triplet and the emulator of each Debian architecture.
triplet() {
  case $1 in
    i386) echo i686-linux-gnu ;;
    armel) echo arm-linux-gnueabi ;;
    armhf) echo arm-linux-gnueabihf ;;
    arm64) echo aarch64-linux-gnu ;;
    s390x) echo s390x-linux-gnu ;;
    *) echo "tools/cross.sh: unknown target $1 (targets: ${all_targets[*]})" >&2; return 1 ;;
  esac
}
emulator() {
  case $1 in
    i386) echo setarch ;;
    armel | armhf) echo qemu-arm ;;
    arm64) echo qemu-aarch64 ;;
    s390x) echo qemu-s390x ;;
  esac
}

# --- what the targets need: on the build machine, the cross compiler (with
# the cross toolchain's own C library and C++ runtime, which the programs
# are linked against) and the emulator; no package of the target's.
need=()
for tool in cmake:cmake ninja:ninja-build pkg-config:pkg-config strace:strace setpriv:util-linux \
            lintian:lintian dpkg-shlibdeps:dpkg-dev file:file readelf:binutils mandoc:mandoc man:man-db \
            dosbox:dosbox apt-get:apt; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
[ -f /usr/share/i18n/charmaps/UTF-8.gz ] || need+=(locales)
for target in "${targets[@]}"; do
  t=$(triplet "$target")
  command -v "$t-g++" >/dev/null || need+=("g++-$t")
  command -v "$(emulator "$target")" >/dev/null || need+=(qemu-user)
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    readarray -t need < <(printf '%s\n' "${need[@]}" | sort -u)
    echo "Installing: ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "Missing: ${need[*]}" >&2
    echo "Install them as root (for example with sudo): apt-get install ${need[*]}" >&2
    exit 1
  fi
fi

# Root through sudo, as tools/test.sh: what was missing is installed; the
# builds and the tests are the user's, so that every file they make is the
# user's (the rows that need root skip, as in the user's own runs).
if [ "$(id -u)" = 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ] &&
   runuser -u "$SUDO_USER" -- test -w . 2>/dev/null; then
  echo "Run through sudo: the builds and the tests run as $SUDO_USER."
  home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
  exec runuser -u "$SUDO_USER" -- env -u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND \
    HOME="${home:-$HOME}" USER="$SUDO_USER" LOGNAME="$SUDO_USER" bash tools/cross.sh "$@"
fi

# Root in a tree that user nobody cannot reach (a clone in a home of mode
# 0700): the rows that run the program as nobody could not start it, nor
# read the emulator's wrapper. The targets are built and tested in a copy
# that everyone may read, their packages still land here.
packages=$PWD/build-packages
if [ "$(id -u)" = 0 ] && [ -z "${MARVANE_CROSS_COPY:-}" ] &&
   ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -r "$PWD/CMakeLists.txt" -a -x "$PWD/tools" 2>/dev/null; then
  copy=$(mktemp -d "${TMPDIR:-/tmp}/marvane-cross.XXXXXX")
  chmod 755 "$copy"
  echo "User nobody cannot read $PWD: the targets are built and tested in a copy, $copy"
  tar -cf - --exclude='./build*' --exclude=./.git . | tar -xf - -C "$copy"
  mkdir -p "$packages"
  status=0
  (cd "$copy" && MARVANE_CROSS_COPY=1 MARVANE_PACKAGE_DIR=$packages bash tools/cross.sh "$@") || status=$?
  if [ "$status" -eq 0 ]; then rm -rf "$copy"; else echo "The copy stays for a look: $copy" >&2; fi
  exit "$status"
fi
packages=${MARVANE_PACKAGE_DIR:-$packages}

# --- the target's packages that its tests need, Debian's own of that
# architecture and of this machine's release, fetched with apt-get download
# into build-TARGET/target-debs and unpacked (dpkg-deb -x) into
# build-TARGET/target-root, the toolchain file's MARVANE_CROSS_TARGET_ROOT.
# Nothing is installed: apt works with lists and a cache of its own there.
# Each entry is a package, or package:directory for only that directory of
# it (a path inside the package, MULTIARCH standing for the target's
# multiarch directory); a trailing ? makes it optional: when the archive
# cannot serve it, that is said and the build goes on without it.
target_packages=(
  libgtest-dev                     # GoogleTest, static libraries and CMake files
  libvterm0 libvterm-dev           # the terminal harness's screen
  libtinfo6 libncurses-dev         # the terminal library (terminfo)
  libc6:usr/lib/MULTIARCH/gconv?   # the C library's character-set modules (GCONV_PATH)
)
multiarch() {
  case $1 in
    i386) echo i386-linux-gnu ;;
    *) triplet "$1" ;;
  esac
}
fetch_target_packages() {
  local target=$1 build=$PWD/build-$1
  local debs=$build/target-debs root=$build/target-root
  local apt=(apt-get -q -o Dir::State::Lists="$debs/lists" -o Dir::State::status="$debs/status"
             -o Dir::Cache="$debs/cache" -o APT::Architecture="$target" -o APT::Architectures::="$target"
             -o Debug::NoLocking=1)
  [ "$(id -u)" = 0 ] && apt+=(-o APT::Sandbox::User=root)
  mkdir -p "$debs/lists/partial" "$debs/cache/archives/partial" && : >"$debs/status" || return 1
  "${apt[@]}" update >"$debs/update.log" 2>&1 || { cat "$debs/update.log" >&2; return 1; }
  rm -rf "$root" "$debs"/*.deb "$debs/download.log"
  mkdir -p "$root" || return 1
  local entry package keep deb
  local optional
  for entry in "${target_packages[@]}"; do
    optional=no
    if [ "${entry%\?}" != "$entry" ]; then optional=yes; entry=${entry%\?}; fi
    package=${entry%%:*}
    keep=
    [ "$package" = "$entry" ] || keep=${entry#*:}
    keep=${keep//MULTIARCH/$(multiarch "$target")}
    # The archive may list a version that it no longer serves for this
    # architecture (a security update that it carries for a few only): then
    # the others it lists, newest first.
    local version fetched=no
    for version in "" $(apt-cache "${apt[@]:2}" madison "$package" | awk -F'|' '{ gsub(/ /, "", $2); print $2 }'); do
      if (cd "$debs" && "${apt[@]}" download "$package${version:+=$version}" >>"$debs/download.log" 2>&1); then
        fetched=yes
        break
      fi
    done
    if [ "$fetched" = no ] && [ "$optional" = yes ]; then
      echo "tools/cross.sh: the archive lists $package for $target but serves none of its versions" \
           "($(apt-cache "${apt[@]:2}" madison "$package" | awk -F'|' '{ gsub(/ /, "", $2); print $2 }' | tr '\n' ' ')):" \
           "the build goes on without /${keep:-its files}" >&2
      continue
    fi
    [ "$fetched" = yes ] ||
      { cat "$debs/download.log" >&2; echo "tools/cross.sh: cannot fetch $package for $target" >&2; return 1; }
    deb=$(ls "$debs/${package}"_*_"$target".deb)
    if [ -z "$keep" ]; then
      dpkg-deb -x "$deb" "$root" || return 1
    else
      rm -rf "$debs/unpacked"
      dpkg-deb -x "$deb" "$debs/unpacked" || return 1
      [ -d "$debs/unpacked/$keep" ] || { echo "tools/cross.sh: $package for $target has no /$keep" >&2; return 1; }
      mkdir -p "$root/$(dirname "$keep")" && cp -a "$debs/unpacked/$keep" "$root/$keep" || return 1
      rm -rf "$debs/unpacked"
    fi
  done
  # The packages' absolute links name the target's own system: inside the
  # unpacked tree they name it instead.
  local link
  while IFS= read -r -d '' link; do
    ln -sfn "$root$(readlink "$link")" "$link"
  done < <(find "$root" -type l -lname '/*' -print0)
}

# --- one target: configure, build, the whole suite (package_test among it,
# with the target's architecture), then its numbers.
mkdir -p "$packages"
# Each step's failure ends it: it runs as an if's condition, where set -e
# does not hold.
run_target() {
  local target=$1
  rm -f "build-$target/ctest.log"
  fetch_target_packages "$target" || return 1
  cmake --preset "$target" --fresh >/dev/null || return 1
  cmake --build --preset "$target" || return 1
  MARVANE_PACKAGE_DIR=$packages ctest --preset "$target" 2>&1 | tee "build-$target/ctest.log"
}
# The counts from ctest's own closing lines: "N tests failed out of M" and
# the skipped ones among "The following tests did not run".
summary() {
  local target=$1 log=build-$1/ctest.log
  local total failed skipped
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  failed=$(sed -n 's/.*, \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$log" | tail -n 1)
  skipped=$(grep -c '(Skipped)$' "$log" || true)
  [ -n "$total" ] || { echo "$target: no test summary"; return; }
  echo "$target: $((total - failed - skipped)) passed, $skipped skipped, $failed failed"
}

status=0
failed_targets=()
if [ "$side_by_side" -le 1 ]; then
  for target in "${targets[@]}"; do
    echo "== $target"
    if ! run_target "$target"; then status=1; failed_targets+=("$target"); fi
  done
else
  # Side by side, each target's output in its own log, shown when it ends.
  logs=$(mktemp -d)
  trap 'rm -rf "$logs"' EXIT
  declare -A pids=()
  running=0
  for target in "${targets[@]}"; do
    while [ "$running" -ge "$side_by_side" ]; do wait -n || true; running=$((running - 1)); done
    echo "== $target: started"
    run_target "$target" >"$logs/$target.log" 2>&1 &
    pids[$target]=$!
    running=$((running + 1))
  done
  for target in "${targets[@]}"; do
    if ! wait "${pids[$target]}"; then status=1; failed_targets+=("$target"); fi
    echo "== $target"
    cat "$logs/$target.log"
  done
fi

echo "== cross-built targets"
for target in "${targets[@]}"; do
  log=build-$target/Testing/Temporary/LastTest.log
  if [ -f "build-$target/ctest.log" ]; then
    echo "   $(summary "$target")"
    awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 } /: Skipped$/ { getline why; print "      skipped " name ": " why }' "$log"
  else
    echo "   $target: not tested"
  fi
done
echo "   packages in $packages:"
for deb in "$packages"/*.deb; do
  [ -f "$deb" ] || continue
  echo "      $(basename "$deb"): Depends: $(dpkg-deb --field "$deb" Depends)"
done
if [ "$status" -ne 0 ]; then
  echo "tools/cross.sh: failed: ${failed_targets[*]}" >&2
fi
exit "$status"
