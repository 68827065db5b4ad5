#!/usr/bin/env bash
# Builds Marvane and runs it on a fresh copy of the bundled demo BBS (demo/),
# with RA naming the copy's bbs directory. The committed demo files are never
# changed. MARVANE_BINARY=<path> runs that binary instead of building one.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

binary=${MARVANE_BINARY:-}
if [ -z "$binary" ]; then
  missing=()
  command -v cmake >/dev/null || missing+=(cmake)
  command -v g++ >/dev/null || missing+=(g++)
  # The program reads the terminal's terminfo entry through libtinfo.
  [ -f /usr/include/term.h ] || [ -f /usr/include/ncurses/term.h ] || missing+=(libncurses-dev)
  build=build-demo
  # The build keeps the generator it was first configured with.
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  if [ -z "$generator" ]; then
    if command -v ninja >/dev/null; then generator=Ninja
    elif command -v make >/dev/null; then generator="Unix Makefiles"
    else missing+=(ninja-build); generator=Ninja
    fi
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
      echo "Installing: ${missing[*]}"
      export DEBIAN_FRONTEND=noninteractive
      apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
    else
      echo "Missing: ${missing[*]}" >&2
      echo "Install as root, for example: sudo apt-get install ${missing[*]}" >&2
      exit 1
    fi
  fi
  # A build directory of its own: the tests' build (build/) keeps its options.
  # The configure's chatter goes to a log, shown if it fails; the build shows
  # its progress as it goes.
  log="$build/demo-configure.log"
  mkdir -p "$build"
  echo "Configuring Marvane in $build ..."
  if ! cmake -S . -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DBUILD_TESTING=OFF -DMARVANE_BENCH=OFF >"$log" 2>&1; then
    cat "$log" >&2
    echo "The configure failed; the log above is also in $log" >&2
    exit 1
  fi
  echo "Building Marvane in $build ..."
  if ! cmake --build "$build" --target marvane --parallel "$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)"; then
    echo "The build failed (its output is above)." >&2
    exit 1
  fi
  binary=$source_dir/$build/marvane
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/marvane-demo.XXXXXX")
cp -R demo/. "$work/"
echo "Demo BBS copied to $work"
cd "$work"
# The whole start command is one quoted argument, so the inner quotes reach
# the demo BBS: it gets the three arguments --node, 1 and "Local console".
# MARVANE_DEMO_COMMAND replaces the command (tools/demo-dosbox.sh does).
start_command=${MARVANE_DEMO_COMMAND:-'sh bbs/demobbs.sh --node 1 "Local console"'}
status=0
RA="$work/bbs" "$binary" "$start_command" || status=$?
echo
echo "Marvane ended with exit status $status."
echo "The demo copy stays in $work. To run it again:"
echo "  cd $work"
echo "  RA=\"\$PWD/bbs\" $binary '$start_command'"
exit "$status"
