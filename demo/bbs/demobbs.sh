#!/bin/sh
# The demo BBS: a stand-in for a real BBS start command. Like a real BBS it
# reads EXITINFO.BBS in its system directory (named by RA) to learn who is
# logged in; it shows that record and the arguments it was started with, then
# waits for Enter.

dir=${RA-}
record="$dir/EXITINFO.BBS"

echo
echo "  Demo BBS"
echo "  --------"
if [ -f "$record" ]; then
    # The demo records are one line of text padded with blanks.
    line=$(head -n 1 "$record" | sed 's/ *$//')
    case $line in
    "DEMO-EXITINFO user="*)
        user=${line#DEMO-EXITINFO user=}
        user=${user%% *}
        name=${line#* name=}
        echo "  Marvane handed me the record of user $user: $name"
        ;;
    *)
        echo "  $record holds no demo record."
        ;;
    esac
    echo "  Record ($record):"
    echo "    $line"
else
    echo "  No $record: is RA set to the demo's bbs directory?"
fi
echo "  Started with $# argument(s):"
for argument in "$@"; do
    echo "    [$argument]"
done
echo
printf '  Press Enter to leave the demo BBS. '
read -r answer || true
echo
