#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each one for a bounded time on a
# copy of its seed corpus, so the repository never changes. The targets run
# side by side, each for the whole time.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS is the time per target (default 60, or $FUZZ_SECONDS). With no
# TARGET every fuzz/<name>.cpp runs. Fails when a target crashes or one of
# its properties fails; the failing input is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds="$1"
  shift
fi
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

if ! command -v clang++ >/dev/null || ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a" >/dev/null; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing: clang libclang-rt-dev"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev >/dev/null
  else
    echo "fuzz.sh: clang and its libFuzzer runtime are missing (apt-get install clang libclang-rt-dev)" >&2
    exit 1
  fi
fi

cmake --preset fuzz >/dev/null
cmake --build build-fuzz --target fuzz_all

# The targets write a file per input: memory-backed scratch space, where
# there is some, keeps that from being the bottleneck.
scratch_base="${FUZZ_TMPDIR:-}"
if [ -z "$scratch_base" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_base=/dev/shm; else scratch_base="${TMPDIR:-/tmp}"; fi
fi
scratch="$(mktemp -d "$scratch_base/marvane-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
artifacts="$PWD/build-fuzz/artifacts"
mkdir -p "$artifacts"

# All targets side by side, each for its full time: the run takes as long
# as one target instead of all of them in a row.
fuzz_one() {
  local target=$1 binary="build-fuzz/fuzz/$1" corpus="$scratch/corpus-$1" log="$scratch/$1.log" max_len
  mkdir -p "$corpus" "$scratch/tmp-$target"
  if [ -d "fuzz/corpus/$target" ]; then cp -R "fuzz/corpus/$target/." "$corpus/"; fi
  # Console input costs a system call per key: shorter inputs, more runs
  # (two lines of 255 characters still fit).
  case "$target" in
    console_input) max_len=600 ;;
    *) max_len=4096 ;;
  esac
  # The targets make their own scratch directories under TMPDIR. A small
  # quarantine keeps the fuzzer's memory small, and with it the cost of the
  # child processes (a fork copies the page tables): twice the executions.
  TMPDIR="$scratch/tmp-$target" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=16}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$binary" -max_total_time="$seconds" -timeout=10 -max_len="$max_len" \
      -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
      "$corpus" >"$log" 2>&1
}

for target in "${targets[@]}"; do
  [ -x "build-fuzz/fuzz/$target" ] || { echo "fuzz.sh: no fuzz target $target" >&2; exit 1; }
done
declare -A pids=()
for target in "${targets[@]}"; do
  echo "== $target: ${seconds}s"
  fuzz_one "$target" &
  pids[$target]=$!
done

failed=()
summary=()
for target in "${targets[@]}"; do
  status=0
  wait "${pids[$target]}" || status=$?
  log="$scratch/$target.log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  runs="${runs:-?}"
  if [ "$status" -ne 0 ]; then
    echo "-- $target FAILED (exit $status) after $runs executions; last lines of its log:"
    tail -n 40 "$log"
    ls "$artifacts/$target-"* 2>/dev/null | sed 's/^/   input kept in /' || true
    failed+=("$target")
    summary+=("$target: FAILED after $runs executions")
  else
    summary+=("$target: $runs executions in ${seconds}s, nothing found")
  fi
done

echo "== fuzzing summary"
printf '   %s\n' "${summary[@]}"
echo "fuzz: $(( ${#targets[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]}" >&2
  exit 1
fi
