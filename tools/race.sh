#!/usr/bin/env bash
# Two runs started together in an empty directory, ROUNDS times: a setup run
# that saves one user, and a run that does only the start-up check (its keys
# end at once). Counts the rounds where the setup run said "Setup Saved."
# yet no roster with its user was left, and every "File not found" report.
# Usage: tools/race.sh BINARY [ROUNDS]
set -u
binary="$1"
rounds="${2:-2000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
lost=0 notFound=0 refused=0 saved=0
for ((round = 1; round <= rounds; round++)); do
  dir="$work/$round"
  mkdir "$dir"
  (cd "$dir" && printf 'Alice\n\n' | "$binary" >setup.out 2>&1) &
  (cd "$dir" && "$binary" </dev/null >check.out 2>&1) &
  wait
  if grep -q 'Setup Saved\.' "$dir/setup.out"; then
    saved=$((saved + 1))
    [ "$(cat "$dir/MARVANE.DAT" 2>/dev/null)" = "$(printf 'Alice\r\n1\r')" ] || lost=$((lost + 1))
  fi
  notFound=$((notFound + $(cat "$dir/setup.out" "$dir/check.out" | grep -c 'File not found')))
  refused=$((refused + $(cat "$dir/setup.out" "$dir/check.out" | grep -c 'Permission denied')))
  rm -rf "$dir"
done
echo "rounds=$rounds saved=$saved saved-but-lost=$lost file-not-found=$notFound permission-denied=$refused"
