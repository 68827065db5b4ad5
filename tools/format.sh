#!/usr/bin/env bash
# Formats every C++ source file of the project (*.cpp, *.h and the *.h.in
# the build configures) with the root's .clang-format, in place.
#
#   tools/format.sh [--check]
#
# With --check it changes nothing: it reports every file that differs from
# its formatted self and fails if any does. Other versions of clang-format
# lay out the same code differently, so only version 14 (Debian 12's) is
# used; CLANG_FORMAT names another binary of that version.
set -euo pipefail
cd "$(dirname "$0")/.."

check=no
case "${1:-}" in
  --check) check=yes ;;
  "") ;;
  *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac

tool="${CLANG_FORMAT:-}"
if [ -z "$tool" ]; then
  tool=clang-format
  command -v clang-format-14 >/dev/null && tool=clang-format-14
fi
if ! command -v "$tool" >/dev/null; then
  echo "$tool is not installed (apt-get install clang-format)" >&2
  exit 1
fi
version=$("$tool" --version)
if ! [[ "$version" =~ version\ 14\. ]]; then
  echo "clang-format 14 is needed, Debian 12's; $tool is: $version" >&2
  exit 1
fi

# The modules, the tests, the fuzz targets and the benchmarks; a build
# directory made inside one of them is left out.
files=()
while IFS= read -r -d '' file; do files+=("$file"); done < <(
  find app login roster dos platform tests fuzz bench \
    -type d -name 'build*' -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) -print0 | sort -z)

if [ "$check" = yes ]; then
  "$tool" --dry-run --Werror "${files[@]}"
  echo "${#files[@]} files formatted as .clang-format says"
else
  "$tool" -i "${files[@]}"
fi
