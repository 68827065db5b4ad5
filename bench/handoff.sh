#!/usr/bin/env bash
# A whole login run (reply from redirected input, BBS command `true`) with a
# 1 MiB template, side by side with the shell doing the same copy with cp;
# then Marvane's peak resident memory with a 4 KiB and a 64 MiB template.
#     bash bench/handoff.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target marvane measure >/dev/null
marvane="$build/marvane"
measure="$build/bench/measure"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sysop" "$work/bbs"
cd "$work/sysop"
printf 'Bench\r\n1\r\n' > MARVANE.DAT
printf '1\n' > reply
export RA="$work/bbs"
runs=${RUNS:-40}

head -c $((1024 * 1024)) /dev/urandom > 01.DAT
rm -f "$RA/EXITINFO.BBS"
read -r marvane_time _ < <(MEASURE_STDIN=reply "$measure" $runs "$marvane" true)
cmp 01.DAT "$RA/EXITINFO.BBS"
rm -f "$RA/EXITINFO.BBS"
read -r cp_time _ < <("$measure" $runs sh -c 'cp 01.DAT "$RA/EXITINFO.BBS" && true')
awk -v m="$marvane_time" -v c="$cp_time" \
  'BEGIN { printf "1 MiB login run: marvane %.4f s, sh+cp %.4f s, ratio %.2f\n", m, c, m / c }'

for size in 4 65536; do
  head -c $((size * 1024)) /dev/urandom > 01.DAT
  rm -f "$RA/EXITINFO.BBS"
  read -r _ rss _ < <(MEASURE_STDIN=reply "$measure" 3 "$marvane" true)
  cmp 01.DAT "$RA/EXITINFO.BBS"
  printf 'template %6d KiB: peak resident %d KiB\n' "$size" "$rss"
done
