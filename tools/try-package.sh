#!/usr/bin/env bash
# Tries a Marvane package on the system it is for, without that machine: the
# package's files are unpacked into a Debian root of its architecture (made
# once by debootstrap --foreign, in /tmp/marvane-roots), its Depends are
# held against that root's packages as dpkg would hold them, and a login
# run of the demo BBS is made with the packaged program under qemu-user with
# the root as its library prefix (qemu-<arch> -L ROOT), on the processor
# that the toolchain file names; a PC's package (amd64, i386) runs on an
# amd64 machine itself with the root's loader and libraries. Only the
# program runs there: the BBS command it starts is this machine's shell. No
# binfmt handler is used.
#
#   tools/try-package.sh [-s SUITE] [-c CPU] DEB...
#
# SUITE is a Debian release (bookworm, trixie; default bookworm). CPU is
# another processor of qemu's (-c arm1176: the armhf package on a Pi 1,
# which Raspberry Pi OS calls armhf too). Needs root
# (debootstrap), debootstrap and qemu-user. Prints one line per package.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
suite=bookworm
cpu_wanted=
while [ $# -gt 0 ]; do
  case $1 in
    -s) suite=${2:?-s needs a Debian release}; shift 2 ;;
    -c) cpu_wanted=${2:?-c needs a processor}; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: tools/try-package.sh [-s SUITE] [-c CPU] DEB..." >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "tools/try-package.sh: debootstrap needs root" >&2; exit 2; }
for tool in debootstrap:debootstrap qemu-arm:qemu-user dpkg-deb:dpkg; do
  command -v "${tool%%:*}" >/dev/null || { echo "tools/try-package.sh: needs ${tool#*:}" >&2; exit 2; }
done
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
[ -n "$mirror" ] || mirror=$(awk '/^deb /{ print $2; exit }' /etc/apt/sources.list 2>/dev/null)
mirror=${mirror:-http://deb.debian.org/debian}
roots=/tmp/marvane-roots

# The emulator and processor of each architecture: the toolchain file's
# processor (cmake/linux-ARCH.cmake), a plain one for the PCs.
emulator() {
  local arch=$1 cpu
  case $arch in
    amd64) echo qemu-x86_64 ;;
    i386) echo qemu-i386 ;;
    armel | armhf | arm64 | s390x)
      cpu=$(sed -n 's/.*MARVANE_CROSS_EMULATOR [^ ]*\/\(qemu-[a-z0-9_]*\)\( -cpu \([^ )]*\)\)\{0,1\}.*/\1 \3/p' \
              "$source_dir/cmake/linux-$arch.cmake")
      read -r qemu cpu <<<"$cpu"
      cpu=${cpu_wanted:-$cpu}
      echo "$qemu${cpu:+ -cpu $cpu}" ;;
    *) echo "tools/try-package.sh: no emulator known for $arch" >&2; return 1 ;;
  esac
}

try_one() {
  local deb=$1 arch root work libc depends status=0
  arch=$(dpkg-deb --field "$deb" Architecture)
  root=$roots/$suite-$arch
  if [ ! -f "$root/.ready" ]; then
    rm -rf "$root"
    mkdir -p "$roots"
    debootstrap --foreign --variant=minbase --arch="$arch" "$suite" "$root" "$mirror" \
      >"$roots/debootstrap-$suite-$arch.log" 2>&1 ||
      { tail -n 5 "$roots/debootstrap-$suite-$arch.log" >&2; return 1; }
    touch "$root/.ready"
  fi
  # The root's C library, as its first stage left it unpacked.
  libc=$(ls "$root"/var/cache/apt/archives/libc6_*_"$arch".deb | head -n 1)
  libc=$(dpkg-deb --field "$libc" Version)
  depends=$(dpkg-deb --field "$deb" Depends)
  local entry package version relation problems=()
  IFS=, read -r -a entries <<<"$depends"
  for entry in "${entries[@]}"; do
    read -r package relation version <<<"${entry//[()]/ }"
    if [ "$package" = libc6 ]; then
      [ -z "$version" ] || dpkg --compare-versions "$libc" "$relation" "$version" ||
        problems+=("libc6 $libc is not $relation $version")
    elif ! ls "$root"/var/cache/apt/archives/"${package}"_*_"$arch".deb >/dev/null 2>&1 &&
         ! ls "$root"/var/cache/apt/archives/"${package}"_*_all.deb >/dev/null 2>&1; then
      problems+=("$package is not in the root (a minimal $suite)")
    fi
  done
  dpkg-deb -x "$deb" "$root"
  work=$(mktemp -d)
  cp -R "$source_dir/demo/." "$work/"
  local qemu output run
  # A PC's program runs on this amd64 machine itself, with the root's own
  # loader and libraries (qemu-i386 7.2 cannot start Debian 13's i386
  # programs, its /usr/bin/true among them); the others under qemu-user.
  local multiarch loader
  multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  loader=$(LC_ALL=C readelf -l "$root/usr/bin/marvane" | sed -n 's/.*interpreter: \(.*\)]$/\1/p')
  if [ "$(dpkg --print-architecture)" = amd64 ] && { [ "$arch" = amd64 ] || [ "$arch" = i386 ]; }; then
    qemu=(setarch "$( [ "$arch" = i386 ] && echo i686 || echo x86_64 )")
    run=("${qemu[@]}" "$root/usr/lib/$multiarch/$(basename "$loader")"
         --library-path "$root/usr/lib/$multiarch:$root/lib/$multiarch" "$root/usr/bin/marvane")
  else
    read -r -a qemu <<<"$(emulator "$arch")"
    run=("${qemu[@]}" -L "$root" "$root/usr/bin/marvane")
  fi
  # User 1 from the menu, then Enter at the demo BBS's closing prompt.
  output=$(cd "$work" && printf '1\r\n\n' |
    env -i PATH=/usr/bin:/bin TERM=dumb LANG=C.UTF-8 RA="$work/bbs" \
      "${run[@]}" 'sh bbs/demobbs.sh --node 1 "Local console"' 2>&1) || status=$?
  rm -rf "$work"
  grep -q 'Marvane handed me the record of user 01: Mira Sysop' <<<"$output" ||
    problems+=("no login (exit status $status): $(tail -n 3 <<<"$output" | tr '\n' ' ')")
  local verdict="installs and logs in"
  [ ${#problems[@]} -eq 0 ] || verdict="FAILS: $(IFS=';'; echo "${problems[*]}")"
  echo "$(basename "$deb") on Debian $suite $arch (libc6 $libc) under ${qemu[*]}: Depends: $depends: $verdict"
  [ ${#problems[@]} -eq 0 ]
}

failed=0
for deb in "$@"; do try_one "$deb" || failed=1; done
exit "$failed"
