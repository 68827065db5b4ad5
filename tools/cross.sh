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
# (the cross compiler, qemu-user, and by multiarch the target's C library,
# C++ runtime, GoogleTest and libvterm); otherwise says what to install.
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
installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]; }

# --- what the targets need
need=()
foreign=()
for tool in cmake:cmake ninja:ninja-build pkg-config:pkg-config strace:strace setpriv:util-linux \
            lintian:lintian dpkg-shlibdeps:dpkg-dev file:file readelf:binutils mandoc:mandoc man:man-db \
            dosbox:dosbox; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
[ -f /usr/share/i18n/charmaps/UTF-8.gz ] || need+=(locales)
# The target's packages must be of the build machine's C library version:
# the two are one package of two architectures (Multi-Arch: same).
libc_version=$(dpkg-query -W -f='${Version}' "libc6:$(dpkg --print-architecture)")
for target in "${targets[@]}"; do
  t=$(triplet "$target")
  command -v "$t-g++" >/dev/null || need+=("g++-$t")
  command -v "$(emulator "$target")" >/dev/null || need+=(qemu-user)
  dpkg --print-foreign-architectures | grep -qxF "$target" || foreign+=("$target")
  installed "libc6:$target" || need+=("libc6:$target=$libc_version")
  for package in libstdc++6 libgtest-dev libvterm-dev; do
    installed "$package:$target" || need+=("$package:$target")
  done
done
if [ ${#need[@]} -gt 0 ] || [ ${#foreign[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    for target in ${foreign[@]+"${foreign[@]}"}; do
      echo "Adding the architecture $target (multiarch)"
      dpkg --add-architecture "$target"
    done
    readarray -t need < <(printf '%s\n' "${need[@]}" | sort -u)
    echo "Installing: ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    missing_libc=()
    for target in "${targets[@]}"; do
      apt-cache madison "libc6:$target" | grep -qF "| $libc_version |" || missing_libc+=("$target")
    done
    if [ ${#missing_libc[@]} -gt 0 ]; then
      echo "The archive has no libc6 $libc_version (this machine's) for: ${missing_libc[*]}." >&2
      echo "Multiarch needs one version of it for every architecture; it has:" >&2
      for target in "${missing_libc[@]}"; do apt-cache madison "libc6:$target" | sed 's/^/  /' >&2; done
      exit 1
    fi
    apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "Missing: ${need[*]}" >&2
    [ ${#foreign[@]} -eq 0 ] || echo "and the architectures: ${foreign[*]} (dpkg --add-architecture)" >&2
    echo "Install them as root (for example with sudo): ${foreign[*]/#/dpkg --add-architecture } apt-get update; apt-get install ${need[*]}" >&2
    exit 1
  fi
fi

# --- one target: configure, build, the whole suite (package_test among it,
# with the target's architecture), then its numbers.
packages=$PWD/build-packages
mkdir -p "$packages"
run_target() {
  local target=$1
  cmake --preset "$target" --fresh >/dev/null
  cmake --build --preset "$target"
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
