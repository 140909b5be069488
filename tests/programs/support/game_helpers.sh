# Sourced by program tests that start the game and follow it. Defines
# functions only. They work on the test's own variables: $home (its scratch
# folder), $pid (the game it started, empty once it has ended), $log (the
# game's lastlog.txt) and its fail function (reports and ends the test).

# Kills the game the test still runs and removes the scratch folder.
game_cleanup() {
    [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
    rm -rf "${home:-}"
}

# Skips the test when there is no display to draw on.
need_display() {
    if [ -z "${DISPLAY:-}" ]; then
        echo "no display; skipped"
        exit 0
    fi
}

# A scratch folder in $home as the user folder of every game the test
# starts, cleaned up (the game killed) when the test ends.
game_home() {
    home=$(mktemp -d)
    pid=
    trap game_cleanup EXIT
    export XDG_DATA_HOME=$home KESTRUM_MESSAGE_BOX=stderr
}

# wait_log PATTERN SECONDS [COUNT]: waits up to SECONDS for the log to hold
# the extended pattern at least COUNT times (default once). The test fails
# if the game ends first or the time runs out.
wait_log() { wait_in_log -E "$@"; }

# wait_text TEXT SECONDS [COUNT]: the same for a fixed string.
wait_text() { wait_in_log -F "$@"; }

wait_in_log() {
    local how=$1 what=$2 seconds=$3 want=${4:-1} n
    for _ in $(seq 1 $((seconds * 10))); do
        n=$(grep -c "$how" -- "$what" "$log" 2>/dev/null)
        [ "${n:-0}" -ge "$want" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the game ended early"
        sleep 0.1
    done
    fail "no '$what' in the log after $seconds s"
}

# keys KEY...: presses and releases each key in turn.
keys() {
    xdotool key --delay 60 "$@"
}

# Gives the game window (its id in $wid) the keyboard and moves the pointer
# out of the way of the menu items.
focus_game() {
    wid=$(xdotool search --sync --onlyvisible --name '^Kestrum$' | head -n 1)
    [ -n "$wid" ] || fail "no game window"
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool mousemove 0 0
}

# wait_game_end SECONDS: waits up to SECONDS for the game to end (then for
# as long as it takes) and fails unless it ended with status 0.
wait_game_end() {
    for _ in $(seq 1 $(($1 * 10))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    wait "$pid"
    local status=$?
    pid=
    [ "$status" = 0 ] || fail "exit status $status"
}

# Ends the game as a desktop would; it must end with status 0.
stop_game() {
    kill -TERM "$pid"
    wait_game_end 30
}
