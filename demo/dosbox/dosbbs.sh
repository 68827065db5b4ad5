#!/bin/sh
# Starts the demo BBS under DOSBox, as a start command for Marvane:
#
#   RA="$PWD/bbs" marvane 'sh dosbox/dosbbs.sh -Node 1'
#
# Drive C: is the BBS system directory, the bbs directory beside this one,
# where Marvane wrote EXITINFO.BBS; drive D: is this directory, which holds the
# DOS side of the demo, DEMOBBS.BAT. The script's arguments reach the batch as
# %1, %2, ...: DOS splits them at blanks once more, and < > | are redirections
# there. DOSBox ends when the batch ends.
#
# With a display, DOSBox shows the DOS screen in its window and waits there
# for a key before it closes. Without one, the script picks SDL's dummy video
# and audio drivers (SDL would otherwise draw the DOS screen as character art
# on the terminal, or fail); then nothing of the DOS screen reaches the
# terminal, and what the batch shows it also writes to D:\REPORT.TXT, which
# the script prints once DOSBox has ended.
#
# DOSBox takes its settings from dosbox.conf here (-conf), so it neither reads
# nor writes ~/.dosbox, and its own messages go to DOSBOX.LOG here. DOSBOX
# names the emulator to run (default: dosbox).
#
# The mount names the host directory exactly as it is spelled on the host:
# DOSBox mounts nothing for a spelling in another letter case, even where
# Marvane finds the directory that RA names.

name=${0##*/}
here=$(cd "$(dirname "$0")" && pwd) || exit 1
system=$(cd "$here/../bbs" && pwd) || exit 1
dosbox=${DOSBOX:-dosbox}

if ! command -v "$dosbox" >/dev/null 2>&1; then
    echo "$name: $dosbox is missing: install it (apt-get install dosbox) or name the emulator in DOSBOX" >&2
    exit 127
fi

if [ -z "${DISPLAY-}${WAYLAND_DISPLAY-}" ]; then
    : "${SDL_VIDEODRIVER:=dummy}"
fi
: "${SDL_AUDIODRIVER:=dummy}"
[ -n "${SDL_VIDEODRIVER-}" ] && export SDL_VIDEODRIVER
export SDL_AUDIODRIVER
if [ "${SDL_VIDEODRIVER-}" = dummy ]; then
    wait_for_key=rem  # no window, so no key to wait for
else
    wait_for_key=pause
fi

rm -f "$here/REPORT.TXT" "$here/RECEIVED.BBS"
# A batch started straight from a -c command never returns to the next one,
# so it is CALLed: then the "exit" after it runs and ends DOSBox.
"$dosbox" -conf "$here/dosbox.conf" \
    -c "mount c \"$system\"" -c "mount d \"$here\"" -c "c:" \
    -c "call d:\\demobbs.bat $*" -c "$wait_for_key" -c exit >"$here/DOSBOX.LOG" 2>&1
status=$?

# DOSBox ends with status 0 even when it could not start (no video device,
# say): the report shows whether the batch ran.
if [ ! -f "$here/REPORT.TXT" ]; then
    echo "$name: DOSBox (exit status $status) ended before the demo BBS ran; its messages ($here/DOSBOX.LOG):" >&2
    cat "$here/DOSBOX.LOG" >&2
    exit 1
fi
# DOS text with CR LF line ends; a binary record shows as dots, so that none
# of its bytes reaches the terminal as a control code.
LC_ALL=C tr -d '\r' <"$here/REPORT.TXT" | LC_ALL=C tr -c '\n -~' '.'
