#!/usr/bin/env bash
# Builds Marvane with its tests and runs every test: the Linux build's, then
# (with the default preset) the Windows build's, cross-built with mingw-w64
# and run under wine. Installs what it is missing when run as root on
# Debian; otherwise says what to install. Run through sudo, it installs as
# root and then builds and tests as the user who called sudo, so that every
# file it makes is that user's. A suite that fails does not stop the next:
# it ends with the tests that skipped and why, then every build and test
# that failed, and fails if any did.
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
# libtinfo's header (the program reads the terminal's terminfo entry) and
# localedef's character maps (the tests make locales of several sets).
[ -f /usr/include/term.h ] || need+=(libncurses-dev)
[ -f /usr/share/i18n/charmaps/KOI8-R.gz ] || need+=(locales)
command -v mandoc >/dev/null || need+=(mandoc)
command -v man >/dev/null || need+=(man-db)
command -v dpkg-deb >/dev/null || need+=(dpkg)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v dosbox >/dev/null || need+=(dosbox)
command -v lintian >/dev/null || need+=(lintian)
command -v strace >/dev/null || need+=(strace)
command -v setpriv >/dev/null || need+=(util-linux)
command -v clang-format-19 >/dev/null || need+=(clang-format-19)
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
    echo "Run this script as root to install them (sudo bash tools/test.sh), or install them as root: apt-get install ${need[*]}" >&2
    exit 1
  fi
fi

# Root through sudo: the packages were root's business, the build is the
# user's. Built as root, build/ would be root's and the user's next run could
# not write it. The tests that need root then skip, as in the user's own runs.
if [ "$(id -u)" = 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  if runuser -u "$SUDO_USER" -- test -w . 2>/dev/null; then
    echo "Run through sudo: what was missing is installed; the build and the tests run as $SUDO_USER," \
         "so that every file they make is $SUDO_USER's (the tests that need root skip, as in $SUDO_USER's own runs)."
    home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
    exec runuser -u "$SUDO_USER" -- env -u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND \
      HOME="${home:-$HOME}" USER="$SUDO_USER" LOGNAME="$SUDO_USER" bash tools/test.sh "$@"
  fi
  echo "Run through sudo, but $SUDO_USER may not write in $PWD: the build and the tests run as root."
fi

# A build directory left by a run as another user (root, before) cannot be
# written now: say so instead of failing inside CMake.
case "$preset" in
  default) dirs=(build) ;;
  ci-unprivileged) dirs=("${MARVANE_BUILD_DIR:-}") ;;
  *) dirs=("build-$preset") ;;
esac
if [ "$windows" = yes ]; then dirs+=(build-windows); fi
for dir in "${dirs[@]}"; do
  [ "$(id -u)" != 0 ] && [ -n "$dir" ] && [ -e "$dir" ] || continue
  stranger=$(find "$dir" ! -user "$(id -u)" -print -quit 2>/dev/null || true)
  if [ -n "$stranger" ]; then
    echo "$dir holds files of another user ($stranger is $(stat -c %U "$stranger")'s), from an earlier run as that user." >&2
    echo "Remove it as that user or as root (for example: sudo rm -rf $dir) and run again." >&2
    exit 1
  fi
done

# The skipped tests of every ctest run, with the reason each gave, and the
# failed builds and tests. Each run's full log is kept beside the build's
# LastTest.log as LastTest.<preset>.log, since a later run in the same build
# directory (windows-terminal in build/) writes LastTest.log again.
skips=$(mktemp)
failures=$(mktemp)
wine_dirs=()
cleanup() {
  if [ ${#wine_dirs[@]} -gt 0 ]; then
    wineserver -k 2>/dev/null || true
    rm -rf "${wine_dirs[@]}"
  fi
  rm -f "$skips" "$failures"
}
trap cleanup EXIT
build_dir_of() {
  case "$1" in
    default | windows-terminal) echo build ;;
    ci-unprivileged) echo "$MARVANE_BUILD_DIR" ;;
    *) echo "build-$1" ;;
  esac
}
# Configures and builds a preset; a failure is noted and its tests are not
# run (they say so at the end), the other suites still are.
build() {
  local preset=$1 status=0
  cmake --preset "$preset" || status=$?
  [ "$status" -ne 0 ] || cmake --build --preset "$preset" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "  the $preset build (cmake --preset $preset; cmake --build --preset $preset): status $status" >>"$failures"
    return 1
  fi
}
not_run() { echo "  ctest --preset $1: not run, $2" >>"$failures"; }
run_tests() {
  local test_preset=$1 status=0 dir log found
  dir=$(build_dir_of "$test_preset")
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
  ctest --preset "$test_preset" || status=$?
  log=$dir/Testing/Temporary/LastTest.log
  if [ -f "$log" ]; then
    cp "$log" "${log%.log}.$test_preset.log"
    # A GoogleTest skip prints "<file>:<line>: Skipped", its reason (one or
    # more lines), the traces in scope, then "[  SKIPPED ]"; wine's lines end
    # in CR LF.
    found=$(awk '
      { sub(/\r$/, "") }
      /^[0-9]+\/[0-9]+ Test: / { name = $3 }
      /: Skipped$/ { skipping = 1; tracing = 0; why = ""; next }
      skipping && /^\[  SKIPPED \]/ {
        print "    " name ": " (why == "" ? "(no reason given)" : why); skipping = 0; next
      }
      skipping && /^Google Test trace:/ { tracing = 1 }
      skipping && !tracing { why = why (why == "" ? "" : " ") $0 }
    ' "$log")
    if [ -n "$found" ]; then
      printf '  ctest --preset %s (log: %s):\n%s\n' "$test_preset" "${log%.log}.$test_preset.log" "$found" >>"$skips"
    fi
  fi
  if [ "$status" -ne 0 ]; then
    # ctest's list of the tests that failed, "<number>:<name>" a line.
    found=$(sed 's/^[0-9]*:/    /' "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true)
    printf '  ctest --preset %s: status %s (log: %s)\n%s\n' "$test_preset" "$status" \
      "${log%.log}.$test_preset.log" "${found:-    (no test named: ctest itself failed)}" >>"$failures"
  fi
}

linux_built=no
build "$preset" && linux_built=yes
if [ "$preset" != fuzz ]; then
  if [ "$linux_built" = yes ]; then run_tests "$preset"; else not_run "$preset" "its build failed"; fi
fi

if [ "$windows" = yes ]; then
  if build windows; then
    # One wine prefix for the whole run, in a temporary directory (about 700
    # MB), and no wine process left behind. The server is made persistent
    # before wineboot starts one of its own, so that later starts are quick.
    # Wine's programs get a runtime directory of their own as well: without
    # one, wine 10 reports its absence on the terminal, over the screen.
    export WINEDEBUG=-all
    WINEPREFIX=$(mktemp -d /tmp/marvane-wine.XXXXXX)
    XDG_RUNTIME_DIR=$(mktemp -d /tmp/marvane-runtime.XXXXXX)
    export WINEPREFIX XDG_RUNTIME_DIR
    wine_dirs=("$WINEPREFIX" "$XDG_RUNTIME_DIR")
    wineserver -p
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
    run_tests windows
    # marvane.exe on a terminal: the Linux build's harness runs it under wine.
    if [ "$linux_built" = yes ]; then run_tests windows-terminal; else not_run windows-terminal "the $preset build failed"; fi
  else
    not_run windows "its build failed"
    not_run windows-terminal "the windows build failed"
  fi
fi

echo
if [ -s "$skips" ]; then
  echo "Skipped tests, each with its reason:"
  cat "$skips"
else
  echo "No test skipped."
fi
if [ -s "$failures" ]; then
  echo
  echo "FAILED:"
  cat "$failures"
  exit 1
fi
echo "Every build and test passed."
