#!/usr/bin/env bash
# A demo named on the command line plays at start-up on its own track: a
# race recorded headless on "saltmarsh" is watched by the game started with
# the file, which lists the demos of the user folder at start-up with
# --debug; a file that is no demo leaves the game running on its start
# track.
set -u
build=$1
game=$build/game/kestrum
if [ -z "${DISPLAY:-}" ]; then
    echo "no display; skipped"
    exit 0
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME=$home KESTRUM_MESSAGE_BOX=stderr
fail=0
"$build/kestrum-sim" --track saltmarsh --riders 3 --seconds 20 --record "@demos/marsh.rqdemo" >/dev/null 2>&1 ||
  { echo "FAIL: can't record the demo"; exit 1; }
[ -s "$home/kestrum/demos/marsh.rqdemo" ] || { echo "FAIL: no demo recorded"; exit 1; }

run() {
    "$game" --nosound --width 320 --height 240 --debug "$@" >/dev/null 2>"$home/stderr" &
    local pid=$!
    sleep 4
    kill -TERM $pid
    wait $pid
    local status=$?
    [ "$status" = 0 ] || { echo "FAIL: status $status with $*"; cat "$home/stderr"; fail=1; }
}
log=$home/kestrum/lastlog.txt
run "$home/kestrum/demos/marsh.rqdemo"
grep -q "Playing demo '$home/kestrum/demos/marsh.rqdemo': 3 riders on saltmarsh" "$log" ||
  { echo "FAIL: the demo did not play"; cat "$log"; fail=1; }
grep -q "demos/marsh.rqdemo -> marsh" "$log" || { echo "FAIL: the demo catalogue lacks marsh"; fail=1; }

printf 'not a demo\n' >"$home/bad.rqdemo"
run "$home/bad.rqdemo"
grep -q "Can't play demo '$home/bad.rqdemo'" "$log" || { echo "FAIL: the bad demo was not reported"; cat "$log"; fail=1; }
grep -q "GL_VENDOR" "$log" || { echo "FAIL: the game did not come up"; fail=1; }
exit $fail
