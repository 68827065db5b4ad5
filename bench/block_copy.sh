#!/usr/bin/env bash
# The hand-off's bulk copy (the result of four-byte windows, one per byte
# position) over a 1 MiB file, timed against cp over the same file, and its
# system calls counted with strace when it is installed.
#     bash bench/block_copy.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target block_copy_bench measure >/dev/null
bench="$build/bench/block_copy_bench"
measure="$build/bench/measure"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
runs=25

# Names the DOS rules accept: the bench opens them through the file layer.
head -c $((1024 * 1024)) /dev/urandom > SOURCE.BIN
rm -f TARGET.BIN
"$bench" SOURCE.BIN TARGET.BIN
cmp SOURCE.BIN TARGET.BIN

read -r bench_time _ < <("$measure" $runs "$bench" SOURCE.BIN TARGET.BIN)
cmp SOURCE.BIN TARGET.BIN
rm -f COPY.BIN
read -r cp_time _ < <("$measure" $runs cp SOURCE.BIN COPY.BIN)
awk -v m="$bench_time" -v c="$cp_time" 'BEGIN {
  printf "1 MiB four-byte window copy, best of runs:\n"
  printf "  copyWindows (the hand-off)      %.4f s, ratio to cp %.2f\n", m, m / c
  printf "  cp                              %.4f s\n", c
}'

if command -v strace >/dev/null; then
  rm -f TARGET.BIN
  strace -c -f -o calls.txt "$bench" SOURCE.BIN TARGET.BIN
  cmp SOURCE.BIN TARGET.BIN
  calls=$(awk '$NF == "total" { print $4 }' calls.txt)
  strace -c -f -o cp_calls.txt cp SOURCE.BIN COPY.BIN
  cp_calls=$(awk '$NF == "total" { print $4 }' cp_calls.txt)
  echo "system calls: file layer $calls, cp $cp_calls"
  grep -E ' (pread64|pwrite64|read|write)$' calls.txt || true
else
  echo "strace not installed: system calls not counted"
fi
