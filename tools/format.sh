#!/usr/bin/env bash
# Formats every C++ source file of the project (*.cpp, *.h and the *.h.in
# the build configures) with the root's .clang-format, in place.
#
#   tools/format.sh [--check]
#
# With --check it changes nothing: it reports every file that differs from
# its formatted self and fails if any does. Other versions of clang-format
# lay out the same code differently, so only version 19 is used: package
# clang-format-19, in Debian 12 and Debian 13 alike (Debian 13's default
# clang-format). CLANG_FORMAT names another binary of that version.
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
  tool=clang-format-19
  command -v clang-format-19 >/dev/null || tool=clang-format
fi
if ! command -v "$tool" >/dev/null; then
  echo "$tool is not installed (apt-get install clang-format-19)" >&2
  exit 1
fi
version=$("$tool" --version)
if ! [[ "$version" =~ version\ 19\. ]]; then
  echo "clang-format 19 is needed (apt-get install clang-format-19); $tool is: $version" >&2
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
