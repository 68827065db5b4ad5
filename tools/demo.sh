#!/usr/bin/env bash
# Builds Marvane and runs it on a fresh copy of the demo BBS directory. The
# committed demo files are never changed.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v cmake >/dev/null && command -v ninja >/dev/null && command -v g++ >/dev/null || {
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get update -qq && apt-get install -y -qq cmake ninja-build g++ >/dev/null
  else
    echo "Install cmake, ninja-build and g++ first." >&2; exit 1
  fi
}
cmake --preset default -DMARVANE_TESTS=OFF -DMARVANE_BENCH=OFF >/dev/null
cmake --build --preset default --target marvane >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/marvane-demo.XXXXXX")"
cp -r demo/. "$work/"
echo "Demo BBS copied to $work"
cd "$work"
RA="$work/bbs" exec "$OLDPWD/build/marvane" sh "$work/bbs/demobbs.sh"
