#!/usr/bin/env bash
# The chat line and console as a player meets them, with synthetic keys on
# an X server of its own: "t" opens the chat line over the race behind the
# menu; "/fov 90" answers "fov set" and the saved configuration holds the
# new field of view; "/savetrackinfo" writes "oakbasin.trackinfo" in the
# user folder with the track hash kestrum-server reports for the track;
# a line that is no command stays in the field and answers nothing;
# a backslash works as "/"; offline, chat answers "Not connected to
# server", and connected to kestrum-server a line typed reaches the server
# and comes back to the game with the sender's name.
set -u
build=$1
game=$build/game/kestrum
source "$(dirname "$0")/support/game_input.sh"
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; cleanup' EXIT
fail() {
    echo "FAIL: $*"
    [ -f "$log" ] && grep -E 'Menu:|fov|Track info|Error|Usage' "$log" | tail -n 40
    cat "$home/stderr" 2>/dev/null
    exit 1
}

# The hash the race server reports for oakbasin.
server_log=$home/server.log
for try in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 20000))
    "$build/kestrum-server" --port $port --bind 127.0.0.1 --track oakbasin >"$server_log" 2>&1 &
    server=$!
    for _ in $(seq 1 600); do
        grep -q 'track oakbasin hash' "$server_log" && break
        kill -0 $server 2>/dev/null || break
        sleep 0.1
    done
    grep -q 'track oakbasin hash' "$server_log" && break
    wait $server 2>/dev/null
    server=
done
server_hash=$(grep -oE 'track oakbasin hash [0-9a-f]{40}' "$server_log" | awk '{ print $4 }')
[ -n "$server_hash" ] || { echo "FAIL: no hash from the server: $(cat "$server_log")"; exit 1; }

export XDG_DATA_HOME=$home KESTRUM_MESSAGE_BOX=stderr
log=$home/kestrum/lastlog.txt
"$game" --nosound --debug >/dev/null 2>"$home/stderr" &
pid=$!

say() {
    xdotool type --delay 60 "$1"
    keys Return
}

wait_log 'Menu: Main Menu' 60
wid=$(xdotool search --sync --onlyvisible --name '^Kestrum$' | head -n 1)
[ -n "$wid" ] || fail "no game window"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool mousemove 0 0

keys Escape
wait_log 'Menu: closed' 10
keys t
wait_log 'Menu: Chat' 10
say "/fo"  # no command: the line stays in the field and nothing answers
say "v"   # "/fov" without a number
wait_log 'Usage: fov <degrees>' 10
[ "$(grep -c 'Usage: fov' "$log")" = 1 ] || fail "the usage line came more than once"
say "\\fov 200"
wait_log '^\[[0-9:.]+\] fov set$' 10
say "/fov 90"
wait_log '^\[[0-9:.]+\] fov set$' 10 2
say "/savetrackinfo"
wait_log 'Track info saved to oakbasin.trackinfo' 10
say "hello"
wait_log 'Not connected to server' 10
keys Escape
wait_log 'Menu: closed' 10 2

info=$home/kestrum/oakbasin.trackinfo
[ -f "$info" ] || fail "no $info"
grep -qx 'dir=oakbasin' "$info" || fail "trackinfo: $(cat "$info")"
grep -qE '^firstlap=[0-9]+$' "$info" && grep -qE '^normallap=[0-9]+$' "$info" || fail "trackinfo: $(cat "$info")"
grep -qx "hash=$server_hash" "$info" || fail "trackinfo hash $(grep hash= "$info") is not the server's $server_hash"

# A stopped game saves its configuration.
kill -TERM "$pid"
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status"
grep -qE '^fov=90(\.0+)?$' "$home/kestrum/config" || fail "saved $(grep '^fov=' "$home/kestrum/config")"

# Connected to the server, a line typed in the game reaches the server's
# log and comes back to the game's message list with the sender's name.
rm -f "$log"
"$game" --nosound --debug --connect "127.0.0.1:$port" >/dev/null 2>"$home/stderr" &
pid=$!
# The race's length is said once the server's race is set up.
wait_log '^\[[0-9:.]+\] [0-9]+ laps$' 120
grep -q 'join slot' "$server_log" || fail "the server saw no join: $(cat "$server_log")"
wid=$(xdotool search --sync --onlyvisible --name '^Kestrum$' | head -n 1)
[ -n "$wid" ] || fail "no game window"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
keys t
wait_log 'Menu: Chat' 10
say "hello from the game"
wait_log ': hello from the game$' 30
grep -qE 'chat slot [0-9]+ .*: hello from the game$' "$server_log" || fail "the server did not log the line: $(cat "$server_log")"
echo "ok: $(tr '\n' ' ' <"$info")"
