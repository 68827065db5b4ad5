#!/usr/bin/env bash
# A whole login run (reply from redirected input, output redirected, BBS
# command `true`, a 1 MiB template, RA two directories deep) side by side with
# login_run.c, a C program that does the same observable work, under
# LANG=C.UTF-8 and LANG=en_US.UTF-8. For each program: the fastest of RUNS
# interleaved runs (41 unless set) by wall time and by processor time (the
# steadier one on a busy machine), and the system calls of its own process
# (strace -f, the BBS's shell not counted).
#     bash bench/login_run.sh [build-dir] [marvane...]
# Further Marvane binaries (one built from another commit, say) are measured
# in the same rounds, beside the build's own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
shift || true
cmake --build "$build" --target marvane measure >/dev/null
measure="$build/bench/measure"
marvanes=("$build/marvane")
for other in "$@"; do marvanes+=("$(cd "$(dirname "$other")" && pwd)/$(basename "$other")"); done
runs=${RUNS:-41}

# RA two directories deep: /tmp/marvane-bench.XXXXXX.
work="$(mktemp -d /tmp/marvane-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
banner="$build/app/include/app/banner.h"
version=$(sed -n 's/.*versionText = "\(.*\)";/\1/p' "$banner")
notice=$(sed -n 's/.*copyrightNotice = "\(.*\)";/\1/p' "$banner")
"${CC:-cc}" -O2 -Wall -Wextra -Werror -DVERSION_TEXT="\"$version\"" -DNOTICE="\"$notice\"" \
  -o "$work/login_run" "$root/bench/login_run.c"
programs=("${marvanes[@]}" "$work/login_run")

mkdir -p "$work/sysop"
cd "$work/sysop"
printf 'Bench\r\n1\r\n' > MARVANE.DAT
printf '1\n' > reply
head -c $((1024 * 1024)) /dev/urandom > 01.DAT
export RA="$work"

# en_US.UTF-8 where the system has it, else made here with localedef.
locpath=
if ! locale -a 2>/dev/null | grep -qix 'en_US.utf-\?8'; then
  locpath="$work/locales"
  mkdir -p "$locpath"
  localedef -i en_US -f UTF-8 "$locpath/en_US.UTF-8" >/dev/null 2>&1 ||
    { echo "localedef could not make en_US.UTF-8 (the locales package has its sources)" >&2; exit 1; }
fi

# One program's system calls, its own process only: the lines of the pid
# that strace started (the first), a call split by another process's line
# counted once. The calls by name go to $2.
count_calls() {
  local trace="$work/trace"
  "${env[@]}" strace -f -qq -o "$trace" -- "$1" true < reply > /dev/null
  awk 'NR == 1 { main = $1 }
       $1 == main && $2 !~ /^(\+\+\+|---|<\.\.\.)/ { n++; sub(/\(.*/, "", $2); calls[$2]++ }
       END { print n; for (c in calls) printf "%s %d\n", c, calls[c] > "/dev/stderr" }' "$trace" 2> "$2"
}

for lang in C.UTF-8 en_US.UTF-8; do
  env=(env -u LC_ALL -u LC_CTYPE -u LANGUAGE LANG="$lang")
  if [ "$lang" = en_US.UTF-8 ] && [ -n "$locpath" ]; then env+=(LOCPATH="$locpath"); fi
  # Every program writes the same screens and the same record.
  expected=
  for program in "${programs[@]}"; do
    rm -f "$RA/EXITINFO.BBS"
    "${env[@]}" "$program" true < reply > "$work/out"
    cmp -s 01.DAT "$RA/EXITINFO.BBS" || { echo "$program: the record is not the template" >&2; exit 1; }
    if [ -z "$expected" ]; then expected=$(od -c "$work/out"); fi
    [ "$(od -c "$work/out")" = "$expected" ] ||
      { echo "$program writes other screens than ${programs[0]}:" >&2; od -c "$work/out" >&2; exit 1; }
  done
  # Interleaved: each round runs every program once.
  times="$work/times"
  : > "$times"
  for ((round = 0; round < runs; ++round)); do
    for i in "${!programs[@]}"; do
      read -r seconds _ cpu < <(MEASURE_STDIN=reply "${env[@]}" "$measure" 1 "${programs[$i]}" true)
      echo "$i $seconds $cpu" >> "$times"
    done
  done
  made=
  if [ "$lang" = en_US.UTF-8 ] && [ -n "$locpath" ]; then made=" (made with localedef, LOCPATH set)"; fi
  echo "LANG=$lang$made, fastest of $runs interleaved runs:"
  echo "  wall time, processor time (with the BBS's shell), system calls of the program's own process"
  # The fastest run of program $1 by column $2 of the times (2 wall, 3 processor).
  fastest() { awk -v c="$1" -v k="$2" '$1 == c && (b == "" || $k < b) { b = $k } END { print b }' "$times"; }
  reference=$(fastest $((${#programs[@]} - 1)) 2)
  reference_cpu=$(fastest $((${#programs[@]} - 1)) 3)
  for i in "${!programs[@]}"; do
    best=$(fastest "$i" 2)
    cpu=$(fastest "$i" 3)
    calls="(strace missing)"
    if command -v strace >/dev/null; then
      calls="$(count_calls "${programs[$i]}" "$work/calls.$i") system calls"
    fi
    awk -v p="${programs[$i]}" -v b="$best" -v r="$reference" -v u="$cpu" -v ru="$reference_cpu" -v c="$calls" \
      'BEGIN { printf "  %-44s %7.3f ms %5.2fx   cpu %6.3f ms %5.2fx   %s\n", p, b * 1000, b / r, u * 1000, (ru > 0 ? u / ru : 0), c }'
  done
  if [ -n "${CALLS:-}" ] && command -v strace >/dev/null; then
    for i in "${!programs[@]}"; do
      echo "  calls by name, ${programs[$i]}:"
      sort -k2,2nr -k1,1 "$work/calls.$i" | awk '{ printf "    %-16s %d\n", $1, $2 }'
    done
  fi
done
