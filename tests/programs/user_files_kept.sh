#!/usr/bin/env bash
# Saving never costs the player a file. The game runs once on an empty user
# folder and saves its configuration and the racing lines it learnt; then
#  1. a second run has every write past 1 KB refused once it is up (the
#     file-size limit of the process, which fails writes as a full disk
#     does) and is ended normally: both saves fail, a box says the settings
#     were not saved, and the old files are still there byte for byte, with
#     no temporary file left behind;
#  2. a third run is killed with SIGKILL the moment its racing-lines save
#     has begun: the old file is still there byte for byte.
set -u
build=$1
game=$build/game/kestrum
source "$(dirname "$0")/support/game_helpers.sh"
need_display
command -v prlimit >/dev/null || { echo "no prlimit; skipped"; exit 0; }
game_home
user=$home/kestrum
log=$user/lastlog.txt
lines=$user/oakbasin/lines_novice

fail() {
    echo "FAIL: $*"
    cat "$home/stderr" 2>/dev/null
    exit 1
}

# Starts the game and waits (generously: the machine may be busy) until it
# has set up its first race behind the menu, racing lines loaded.
start() {
    rm -f "$log"
    # With the signal ignored, a write past the size limit fails with an
    # error instead of ending the game.
    (trap '' XFSZ; exec "$game" --nosound "$@" >/dev/null 2>"$home/stderr") &
    pid=$!
    for _ in $(seq 1 3000); do
        grep -q 'Loading bikes\.\.\.' "$log" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || fail "the game ended early"
        sleep 0.1
    done
    fail "the game did not set up its first race"
}

start --width 320 --height 240
kill -TERM "$pid"
wait "$pid" || fail "the first run ended with status $?"
pid=
[ -s "$user/config" ] && [ -s "$lines" ] || fail "the first run saved no configuration or no racing lines"
cp "$user/config" "$home/config.before"
cp "$lines" "$home/lines.before"

# 1. Writes refused.
start --width 400 --height 300
prlimit --pid "$pid" --fsize=1024 || fail "can't limit the game's file size"
kill -TERM "$pid"
wait "$pid" || fail "the run with writes refused ended with status $?"
pid=
grep -q "Can't save \"config\": File too large" "$home/stderr" || fail "no word that the settings were not saved"
cmp -s "$user/config" "$home/config.before" || fail "the configuration changed though its save failed"
cmp -s "$lines" "$home/lines.before" || fail "the racing lines changed though their save failed"
left=$(find "$user" -name '*.tmp')
[ -z "$left" ] || fail "temporary files left: $left"

# 2. Killed while saving: the lines' temporary file is watched for and the
# game killed as soon as it appears. A save too quick to catch is tried
# again.
caught=0
for attempt in 1 2 3; do
    start --width 320 --height 240
    kill -TERM "$pid"
    while kill -0 "$pid" 2>/dev/null; do
        if [ -e "$lines.tmp" ]; then
            kill -9 "$pid"
            caught=1
            break
        fi
    done
    wait "$pid" 2>/dev/null
    pid=
    if [ $caught = 1 ]; then
        cmp -s "$lines" "$home/lines.before" || fail "the racing lines changed under a save killed half-way"
        break
    fi
    cp "$lines" "$home/lines.before"  # the save was whole: it is the file to keep from now on
done
[ $caught = 1 ] || fail "no save was caught half-way in three tries"
head -c 5 "$lines" | grep -q '^ct03' || fail "the racing lines can't be read"
echo "ok: the saves refused and the save killed half-way (try $attempt) kept the old files"
