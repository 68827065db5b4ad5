#!/usr/bin/env bash
# Prints the Debian Depends field of an ELF program from the program itself,
# as dpkg-shlibdeps would, for the builds that cannot ask it: without
# dpkg-dev, and cross-built (dpkg would name the cross toolchain's packages,
# or need the target's C library installed by multiarch).
#
#   deb-depends.sh PROGRAM [CXX_RUNTIME_VERSION [SONAME...]]
#
# Each library the program needs (DT_NEEDED), and each SONAME it loads
# itself, is named by the package that holds it. The C library's is versioned by the newest GLIBC_ symbol version
# the program asks of it (readelf's version needs): a program built against
# a newer C library than the one installed is then refused by dpkg, not
# stopped by the loader ("version `GLIBC_2.38' not found"). The C++ runtime,
# when it is not linked in, is versioned by the compiler's major version
# (CXX_RUNTIME_VERSION). A library of no known package fails: its package
# belongs in the table below.
set -euo pipefail
program=${1:?usage: deb-depends.sh PROGRAM [CXX_RUNTIME_VERSION]}
cxx_version=${2:-}
shift $(($# < 2 ? $# : 2))
loaded=("$@")
readelf=${READELF:-readelf}
[ -r "$program" ] || { echo "deb-depends.sh: cannot read $program" >&2; exit 1; }
command -v "$readelf" >/dev/null || { echo "deb-depends.sh: no $readelf (package binutils)" >&2; exit 1; }

needed=$(LC_ALL=C "$readelf" --wide --dynamic "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
# "File: libc.so.6" starts a library's list, "Name: GLIBC_2.34" is one of it.
versions=$(LC_ALL=C "$readelf" --wide --version-info "$program" |
  awk '/^Version needs section/ { inside = 1; next }
       /^Version (symbols|definition) section/ { inside = 0 }
       inside && / File: / { for (i = 1; i <= NF; i++) if ($i == "File:") file = $(i + 1) }
       inside && / Name: / { for (i = 1; i <= NF; i++) if ($i == "Name:") print file, $(i + 1) }')
# The newest of the versions the program asks of the given libraries with
# the given prefix (GLIBC_), without the prefix.
newest() {
  local prefix=$1 files=$2
  awk -v files=" $files " -v prefix="$prefix" \
    'index(files, " " $1 " ") && index($2, prefix) == 1 { print substr($2, length(prefix) + 1) }' <<<"$versions" |
    sort -V | tail -n 1
}

libc_files=()
depends=()
other=()
for library in $needed ${loaded[@]+"${loaded[@]}"}; do
  case $library in
    libc.so.6 | libm.so.6 | libpthread.so.0 | libdl.so.2 | librt.so.1 | libresolv.so.2 | libutil.so.1 | \
    libanl.so.1 | ld-linux*.so.* | ld64.so.*)
      libc_files+=("$library") ;;
    libstdc++.so.6)
      other+=("libstdc++6${cxx_version:+ (>= $cxx_version)}") ;;
    libgcc_s.so.1)
      other+=("libgcc-s1 (>= 3.0)") ;;
    libtinfo.so.6)
      other+=("libtinfo6 (>= 6)") ;;
    libncursesw.so.6)
      other+=("libncursesw6 (>= 6)") ;;
    *)
      echo "deb-depends.sh: $program needs $library, of no package this script knows (add it to its table)" >&2
      exit 1 ;;
  esac
done
if [ ${#libc_files[@]} -gt 0 ]; then
  libc=$(newest GLIBC_ "${libc_files[*]}")
  [ -n "$libc" ] || { echo "deb-depends.sh: $program asks no GLIBC_ version of ${libc_files[*]}" >&2; exit 1; }
  depends+=("libc6 (>= $libc)")
fi
depends+=(${other[@]+"${other[@]}"})
[ ${#depends[@]} -gt 0 ] || { echo "deb-depends.sh: $program needs no shared library" >&2; exit 1; }
(IFS=,; printf '%s\n' "${depends[*]}") | sed 's/,/, /g'
