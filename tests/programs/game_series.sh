#!/usr/bin/env bash
# A points series played from the menus with synthetic key presses: "Points
# Series" -> "Novice Cup" -> "Enter Next Event" starts its first event with
# the player at the gate after the seven robots; the player rides off and
# abandons the event by quitting. Quitting records the event from the live
# standings (the player unfinished, so last of eight) into the standings
# file; the next run's series screen shows the recorded round and the next
# event. With KESTRUM_SHOT_DIR set, a picture of that screen is left there.
set -u
build=$1
game=$build/game/kestrum
source "$(dirname "$0")/support/game_input.sh"
mkdir -p "$home/kestrum"
printf 'video_mode=Windowed\nxres=800\nyres=600\n' >"$home/kestrum/config"
log=$home/kestrum/lastlog.txt
standings=$home/kestrum/novice_cup.series_standings

fail() {
    echo "FAIL: $*"
    [ -f "$log" ] && grep -E 'Menu:|Series|Player:|Starting|Error' "$log" | tail -n 40
    cat "$home/stderr"
    exit 1
}
start_game() {
    rm -f "$log"
    "$game" --nosound --debug >/dev/null 2>"$home/stderr" &
    pid=$!
    wait_log 'Menu: Main Menu' 60
    focus_game
}
quit_game() {
    keys Escape
    sleep 0.5
    keys Down Down Down Down Down Down Down Down Down Down Down Down Return  # "Quit", the last button
    wait_log 'Menu: Quit' 10
    keys q
    wait_game_end 30
}
# Main menu -> "Points Series" -> the third series by file name (the
# novice cup after the amateur and expert ones) -> its series screen.
open_novice_cup() {
    keys Down Down Return  # past "New Race" and "Playback Race"
    wait_log 'Menu: Points Series' 10
    keys Down Down Down Down Return  # past "Back to Main Menu", "Prev Page" and two series
    wait_log 'Series: Novice Cup' 10
}

start_game
open_novice_cup
grep -q 'Series: Novice Cup, 0 of 3 events recorded, Next Event: Oak Basin Opener' "$log" ||
    fail "a fresh cup should wait for its first event"
keys Down Return  # "Enter Next Event"
wait_log 'Starting series event Oak Basin Opener on oakbasin$' 10
wait_log 'Player: 1 s' 180  # loaded, and the gate has dropped
xdotool keydown x
wait_log 'Player: 4 s' 120
xdotool keyup x
quit_game

[ -f "$standings" ] || fail "no standings file after the abandoned event"
line=$(cat "$standings")
[ "$(wc -l <"$standings")" = 1 ] || fail "standings: '$line'"
# Seven robots then the player, who did not finish and so is last.
grep -qE '^([1-7] ){7}8 $' "$standings" || fail "standings line '$line'"
sorted=$(tr ' ' '\n' <"$standings" | grep . | sort -n | tr '\n' ' ')
[ "$sorted" = "1 2 3 4 5 6 7 8 " ] || fail "positions are not one of each: '$line'"

start_game
open_novice_cup
grep -q 'Series: Novice Cup, 1 of 3 events recorded, Next Event: Saltmarsh Sprint' "$log" ||
    fail "the recorded event is not shown"
sleep 2  # a few frames of the series screen
if [ -n "${KESTRUM_SHOT_DIR:-}" ] && command -v import >/dev/null; then
    mkdir -p "$KESTRUM_SHOT_DIR"
    import -window root "$KESTRUM_SHOT_DIR/series_screen.png" || echo "no picture taken"
fi
keys Escape
quit_game
echo "ok: standings $line"
