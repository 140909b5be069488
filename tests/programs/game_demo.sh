#!/usr/bin/env bash
# Demos in the game: a race recorded headless on "saltmarsh" plays at
# start-up when the game is started with the file (the demos of the user
# folder are listed at start-up with --debug); a file that is no demo
# leaves the game running on its start track; and chosen on "Playback
# Race" with synthetic key presses, the demo plays from the menu. With
# KESTRUM_SHOTS naming a folder the "Playback Race" screen is saved there.
set -u
build=$1
game=$build/game/kestrum
source "$(dirname "$0")/support/game_input.sh"
log=$home/kestrum/lastlog.txt
"$build/kestrum-sim" --track saltmarsh --riders 3 --seconds 20 --record "@demos/marsh.rqdemo" >/dev/null 2>&1 ||
    { echo "FAIL: can't record the demo"; exit 1; }
[ -s "$home/kestrum/demos/marsh.rqdemo" ] || { echo "FAIL: no demo recorded"; exit 1; }
mkdir -p "$home/kestrum"
printf 'video_mode=Windowed\n' >"$home/kestrum/config"

fail() {
    echo "FAIL: $*"
    [ -f "$log" ] && grep -E 'Menu:|demo|Error' "$log" | tail -n 30
    cat "$home/stderr"
    exit 1
}
start() {
    rm -f "$log"
    "$game" --nosound --debug "$@" >/dev/null 2>"$home/stderr" &
    pid=$!
}

start --width 320 --height 240 "$home/kestrum/demos/marsh.rqdemo"
wait_log "Playing demo '$home/kestrum/demos/marsh.rqdemo': 3 riders on saltmarsh" 120
grep -q "demos/marsh.rqdemo -> marsh" "$log" || fail "the demo catalogue lacks marsh"
stop_game

printf 'not a demo\n' >"$home/bad.rqdemo"
start --width 320 --height 240 "$home/bad.rqdemo"
wait_log "Can't play demo '$home/bad.rqdemo'" 120
wait_log "Menu: Main Menu" 120
stop_game

# "Playback Race": Back, Playback Mode, Prev Page, then the demos.
start --width 1280 --height 720
wait_log 'Menu: Main Menu' 120
focus_game
keys Down Return
wait_log 'Menu: Playback Race' 10
if [ -n "${KESTRUM_SHOTS:-}" ] && command -v import >/dev/null; then
    sleep 1
    import -window "$wid" "$KESTRUM_SHOTS/playback-race.png"
fi
keys Down Down Down Return
wait_log 'Menu: closed' 10
wait_log "Playing demo '@demos/marsh.rqdemo': 3 riders on saltmarsh" 120
stop_game
echo "ok"
