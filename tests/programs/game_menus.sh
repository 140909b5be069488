#!/usr/bin/env bash
# A new player's first race, driven only with synthetic key presses from an
# empty user folder: the game opens on the main menu; "esc" closes and
# opens it; "New Race" -> gate 1 Human, gates 2-6 Robot -> "Start"; the
# throttle held for 10 s of race time carries the player's bike more than 100 ft (read
# from the game's --debug log); in a time trial, holding "b" takes the bike
# back to where the attempt began; "esc", "Quit" and a key end the game with
# status 0 and the new line-up saved.
set -u
build=$1
game=$build/game/kestrum
source "$(dirname "$0")/support/game_input.sh"
log=$home/kestrum/lastlog.txt
"$game" --nosound --debug >/dev/null 2>"$home/stderr" &
pid=$!

fail() {
    echo "FAIL: $*"
    [ -f "$log" ] && grep -E 'Menu:|Player:|Starting|Error' "$log" | tail -n 40
    cat "$home/stderr"
    exit 1
}

wait_log 'Menu: Main Menu' 60
focus_game

keys Escape
wait_log 'Menu: closed' 10
keys Escape
wait_log 'Menu: Main Menu' 10 2
keys Return  # "New Race", the first button
wait_log 'Menu: New Race' 10
# Back, Start, Track, Record Demo, Robot Skill, Minutes, Laps, then the gates.
keys Down Down Down Down Down Down Down
keys Right                                    # Gate 1: Empty -> Human
for _ in 2 3 4 5 6; do keys Down Right Right; done  # Empty -> Human -> Robot
for _ in $(seq 1 11); do keys Up; done        # back up to "Start"
keys Return
wait_log 'Starting a race on ' 10
wait_log 'Player: 1 s' 120  # loaded, and the gate has dropped
# Ten seconds of race time: on a loaded machine the game may run slower
# than the wall clock (a frame advances at most 1/8 s).
xdotool keydown x
wait_log 'Player: 11 s' 180
xdotool keyup x
far=$(grep -oE 'Player: [0-9]+ s, [0-9.]+ ft' "$log" | awk '{ if ($4 > m) m = $4 } END { print m + 0 }')
echo "the player's bike got $far ft from its gate"
awk -v f="$far" 'BEGIN { exit !(f > 100) }' || fail "the bike moved only $far ft"

# A time trial: the throttle carries the bike 30 ft on, then holding "b"
# (backing up voids the attempt, "Yes" by default) puts it back where the
# attempt began.
keys Escape
wait_log 'Menu: Main Menu' 10 3
keys Up Up Up Up Up Up Up Up Up Up Up Up Down Down Down Return  # "Time Trial"
wait_log 'Menu: Time Trial' 10
since=$(($(wc -l <"$log") + 1))
keys Down Return  # "Start"
# The newest "ft from the gate" of the time trial's player lines.
trial_ft() {
    tail -n +"$since" "$log" | grep -oE 'Player: -?[0-9]+ s, [0-9.]+ ft' | tail -n 1 | awk '{ print $4 }'
}
# Waits up to $2 seconds for the newest distance to pass the awk test $1 (on d).
wait_ft() {
    for _ in $(seq 1 $(($2 * 10))); do
        local d
        d=$(trial_ft)
        [ -n "$d" ] && awk -v d="$d" "BEGIN { exit !($1) }" && return 0
        kill -0 "$pid" 2>/dev/null || fail "the game ended early"
        sleep 0.1
    done
    fail "the time trial's bike never met $1 (last at $(trial_ft) ft)"
}
wait_ft 'd >= 0' 120
begin=$(trial_ft)
xdotool keydown x
wait_ft "d > $begin + 30" 120
xdotool keyup x
xdotool keydown b
wait_ft "d < $begin + 3 && d > $begin - 3" 60
xdotool keyup b
echo "backing up took the time trial's bike back to $(trial_ft) ft (the attempt began at $begin ft)"

keys Escape
wait_log 'Menu: Main Menu' 10 4
keys Down Down Down Down Down Down Down Down Down Down Down Down Return  # "Quit", the last button (the focus holds there)
wait_log 'Menu: Quit' 10
keys q
wait_game_end 30
config=$home/kestrum/config
grep -q '^slot00=Human$' "$config" || fail "gate 1 not saved as Human"
for k in 01 02 03 04 05; do
    grep -q "^slot$k=Robot\$" "$config" || fail "gate $k not saved as Robot"
done
echo "ok"
