#!/usr/bin/env bash
# The game on a race server: kestrum-server on loopback, the game (on an X
# server of its own) joining with --connect, then two kestrum-sim --connect
# robots racing one lap of oakbasin against the player, who stays at the
# gate. The game hears the robots' states and says the race's length; when
# the server has decided the race, the game's results file lists the
# finishers in the server's order, and so does each robot's client; at
# shutdown the game leaves the server. Real time: the game cannot run its
# race faster, so this takes two to three minutes and runs only with
# KESTRUM_SLOW_TESTS=1. The robots of a networked race can still wedge for
# good (most often here, beside a player standing at the gate), and then
# this fails with their gates passed at 0.
set -u
build=$1
if [ -z "${KESTRUM_SLOW_TESTS:-}" ]; then
    echo "skipped: set KESTRUM_SLOW_TESTS=1 to race the game on loopback"
    exit 0
fi
source "$(dirname "$0")/support/game_input.sh"
source "$(dirname "$0")/support/net_race.sh"
trap 'net_cleanup; cleanup' EXIT
fail() {
    echo "FAIL: $*"
    echo "--- server log"; cat "$server_log" 2>/dev/null
    echo "--- robots"; cat "$out" 2>/dev/null
    echo "--- game log"; tail -n 30 "$log" 2>/dev/null
    exit 1
}
mkdir -p "$home/kestrum"
printf 'video_mode=Windowed\nxres=320\nyres=240\nname=Player\nnumber=77\n' >"$home/kestrum/config"
log=$home/kestrum/lastlog.txt
server_log=$net_work/server.log
out=$net_work/sim.out

# wait_file FILE PATTERN SECONDS: waits for an extended pattern in a file
# while the game runs.
wait_file() {
    local i
    for i in $(seq 1 $(($3 * 10))); do
        grep -qE "$2" "$1" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || fail "the game ended early"
        sleep 0.1
    done
    fail "no '$2' in $(basename "$1") after $3 s"
}

NET_SCALE=1
net_start_server "$server_log" --laps 1 --lobby 30 --grace 5 --results 2 --idle 60 || exit 1
"$build/game/kestrum" --nosound --debug --connect "127.0.0.1:$SERVER_PORT" >/dev/null 2>"$home/stderr" &
pid=$!
wait_file "$server_log" "join slot [0-9]+ .* #77 Player" 120
timeout 600 "$build/kestrum-sim" --connect "127.0.0.1:$SERVER_PORT" --riders 2 --laps 1 --data "$build/game" >"$out" 2>&1 &
sim=$!
net_pids+=("$sim")
wait_file "$server_log" "starts with 3 riders" 120
# The game's race is set up and running on the server's clock.
wait_log '^\[[0-9:.]+\] 1 laps$' 120
wait_file "$server_log" "result race 1 " 600
wait_file "$home/kestrum/results.txt" "No\." 120
stop_game
wait $sim
sim_status=$?
net_stop_server

server_order=$(net_server_order "$server_log")
# The server's finishers: the riders with a lap to their name.
finishers=$(grep -m1 "result race 1" "$server_log" | grep -oE ' [0-9]+\. slot [0-9]+ #[0-9]+ [^(]* [0-9]+ laps' |
    grep -v ' 0 laps' | sed 's/.*#\([0-9]*\) .*/#\1/' | tr '\n' ' ' | sed 's/ $//')
game_order=$(grep -E '^ +[0-9]+ \|' "$home/kestrum/results.txt" | awk '{ print "#" $1 }' | tr '\n' ' ' | sed 's/ $//')
echo "server: $server_order (finished: $finishers); the game's results: $game_order"
[ "$(echo "$finishers" | wc -w)" = 2 ] || fail "the two robots did not both finish"
[ "$game_order" = "$finishers" ] || fail "the game's results differ from the server's"
[ "$sim_status" = 0 ] || fail "kestrum-sim ended with $sim_status"
[ "$(grep -c "finishing order: $server_order\$" "$out")" = 2 ] || fail "a robot's standings differ from the server's"
grep -q "Contacting server" "$log" || fail "the game never said it contacted the server"
grep -qE "leave slot [0-9]+ .* #77 Player .*: left" "$server_log" || fail "the game did not leave the server at shutdown"
echo "ok: $(grep -m1 'result race 1' "$server_log")"
