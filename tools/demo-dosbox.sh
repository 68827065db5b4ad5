#!/usr/bin/env bash
# tools/demo.sh with a DOS program as the BBS: Marvane writes the record into
# the demo copy's bbs directory, and DOSBox, with that directory as drive C:,
# runs the DOS demo BBS (demo/dosbox/), which shows whose record it was
# handed. Without a display DOSBox runs unseen and the demo BBS's report is
# printed once DOSBox has ended. Installs dosbox when run as root on Debian;
# otherwise says what to install. MARVANE_BINARY=<path> runs that binary, as
# for tools/demo.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v "${DOSBOX:-dosbox}" >/dev/null; then
  if [ -z "${DOSBOX:-}" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing: dosbox"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq dosbox >/dev/null
  else
    echo "Missing: ${DOSBOX:-dosbox}" >&2
    echo "Install as root, for example: sudo apt-get install dosbox" >&2
    exit 1
  fi
fi

# The arguments reach the batch as %1 and %2.
MARVANE_DEMO_COMMAND='sh dosbox/dosbbs.sh -Node 1' exec bash tools/demo.sh
