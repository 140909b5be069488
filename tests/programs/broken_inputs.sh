#!/usr/bin/env bash
# Broken files as a new player meets them, each in a scratch copy of the
# data folder or the user folder: the game says what is wrong (the message
# list and the log), stays in its menus (a synthetic key press opens the
# "Points Series" screen, which still lists the good series) and quits
# normally. The cases:
#  - an archive cut short, a series naming a track that is not there, a
#    configuration file of random bytes and an empty racing-lines file of
#    the start track, all at one start-up;
#  - a track whose tilemap is too small, chosen with --track;
#  - a track whose terrain.png declares a picture of 100000 x 100000;
#  - a demo cut in the middle of a record, played at start-up.
set -u
build=$1
game=$build/game/kestrum
source "$(dirname "$0")/support/game_input.sh"
data=$home/data
user=$home/kestrum
log=$user/lastlog.txt
export RQ_HOME=$data/

fail() {
    echo "FAIL: $*"
    [ -f "$log" ] && grep -vE 'GL_EXTENSIONS' "$log" | tail -n 40
    cat "$home/stderr"
    exit 1
}
start() {
    rm -f "$log"
    "$game" --nosound --debug --width 640 --height 480 "$@" >/dev/null 2>"$home/stderr" &
    pid=$!
}
# The menus still work: "Points Series" opens with the shipped series, and
# "Quit" ends the game with status 0.
menus_work() {
    wait_text 'Menu: Main Menu' 120
    focus_game
    keys Down Down Return
    wait_text 'Menu: Points Series' 20
    keys Return  # "Back to Main Menu"
    for _ in $(seq 1 200); do
        [ "$(grep -c 'Menu: Main Menu' "$log")" -ge 2 ] && break
        sleep 0.1
    done
    keys Down Down Down Down Down Down Down Down Down Down Down Down Return  # "Quit", the last button
    wait_text 'Menu: Quit' 20
    keys q
    wait_game_end 60
}
said() {
    grep -qF -- "$1" "$log" || fail "no '$1' in the log"
}

# The shipped data, one archive at a time, beside the broken files.
mkdir -p "$data" "$user/oakbasin" "$user/demos"
for a in "$build"/game/*.saf; do ln -s "$a" "$data/"; done
head -c 3000 "$build/game/billboards.saf" >"$data/extras.saf"
printf '"Lost Cup"\n1 Novice\n20\n1\n"Nowhere Open" "nowhere" 0 2\n10 6 2\n10 6 2\n' >"$data/lost.series"
head -c 2000 /dev/urandom >"$user/config"
: >"$user/oakbasin/lines_novice"
# A small flat course; its tilemap or terrain.png is what breaks.
course() {
    mkdir -p "$data/$1"
    printf '3 4 0 10\n' >"$data/$1/terrain.hf"
    { printf 'P6 17 17 255\n'; head -c $((17 * 17 * 3)) /dev/zero | tr '\0' '\200'; } >"$data/$1/shading.ppm"
    printf '1.0 5 15 @ground/dirt.png\n' >"$data/$1/texturelist"
    head -c 64 /dev/zero >"$data/$1/tilemap"
    printf 'startinggate:\n[10 0 20] 0\n[13 0 20] 0\n' >"$data/$1/timing_gates"
}
course shortmap
head -c 10 /dev/zero >"$data/shortmap/tilemap"
course hugepng
# A PNG signature and a header chunk declaring 100000 x 100000 grey pixels.
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x01\x86\xa0\x00\x01\x86\xa0\x10\x00\x00\x00\x00\xdd\xa9\x88\x57' \
    >"$data/hugepng/terrain.png"

start
menus_work
said "Can't read the archive 'extras.saf'"
said "Series 'lost.series' left out: no track named 'nowhere'"
grep -q '^screenshot_key=' "$user/config" || fail "the configuration was not written afresh"
grep -q 'Saltmarsh Sprint' "$log" || fail "the good series are gone"

start --track shortmap
menus_work
said "'shortmap/tilemap' is too short (10 of 64 bytes)"

start --track hugepng
menus_work
said "Can't read 'hugepng/terrain.png'"

# A race recorded headless, cut in the middle of its tenth record.
"$build/kestrum-sim" --track oakbasin --riders 1 --seconds 2 --record "@demos/whole.rqdemo" >/dev/null 2>&1 ||
    fail "can't record the demo"
demo=$user/demos/whole.rqdemo
header=$(head -n 4 "$demo" | wc -c)
head -c $((header + 9 * 39 + 20)) "$demo" >"$user/demos/cut.rqdemo"
start "$user/demos/cut.rqdemo"
wait_text "Playing demo '$user/demos/cut.rqdemo': 1 riders on oakbasin" 120
menus_work
echo "ok: every broken input was reported and the game went on"
