#!/usr/bin/env bash
# Builds Marvane with its tests and runs every test: the Linux build's, then
# (with the default preset) the Windows build's, cross-built with mingw-w64
# and run under wine. Installs what it is missing when run as root on
# Debian; otherwise says what to install.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v ninja >/dev/null || need+=(ninja-build)
command -v pkg-config >/dev/null || need+=(pkg-config)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/vterm.h ] || need+=(libvterm-dev)
command -v mandoc >/dev/null || need+=(mandoc)
command -v man >/dev/null || need+=(man-db)
command -v dpkg-deb >/dev/null || need+=(dpkg)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v dosbox >/dev/null || need+=(dosbox)
command -v lintian >/dev/null || need+=(lintian)
command -v strace >/dev/null || need+=(strace)
command -v setpriv >/dev/null || need+=(util-linux)
command -v clang-format >/dev/null || need+=(clang-format)
if [ "$preset" = fuzz ]; then command -v clang++ >/dev/null || need+=(clang); fi
windows=no
if [ "$preset" = default ]; then
  windows=yes
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64)
  [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  command -v wineserver >/dev/null || need+=(wine)
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  command -v unzip >/dev/null || need+=(unzip)
fi
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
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

cmake --preset "$preset"
cmake --build --preset "$preset"
if [ "$preset" != fuzz ]; then
  ctest --preset "$preset"
fi

if [ "$windows" = yes ]; then
  cmake --preset windows
  cmake --build --preset windows
  # One wine prefix for the whole run, in a temporary directory (about 700
  # MB), and no wine process left behind. The server is made persistent
  # before wineboot starts one of its own, so that later starts are quick.
  export WINEDEBUG=-all
  WINEPREFIX=$(mktemp -d /tmp/marvane-wine.XXXXXX)
  export WINEPREFIX
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
  wineserver -p
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
  ctest --preset windows
  # marvane.exe on a terminal: the Linux build's harness runs it under wine.
  ctest --preset windows-terminal
fi
