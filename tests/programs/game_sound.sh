#!/usr/bin/env bash
# The game's engine sound as a player meets it: the robot behind the title
# is heard in an audio recording, the configured "Volume" 0 silences it,
# and with no sound device the game runs silent and says so once.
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

# Runs the game with a configuration line and options until the shell
# test given second holds (a minute at most).
run() {
    local config=$1 done_when=$2
    shift 2
    rm -rf "$home/kestrum"
    mkdir -p "$home/kestrum"
    printf 'video_mode=Windowed\n%s\n' "$config" >"$home/kestrum/config"
    "$game" --width 320 --height 240 "$@" >/dev/null 2>"$home/stderr" &
    local pid=$!
    for _ in $(seq 600); do
        eval "$done_when" && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    kill -TERM $pid
    wait $pid || { echo "FAIL: status $? with $*"; cat "$home/stderr"; fail=1; }
}

# Three seconds of race time, one tick (690 stereo frames) at a time.
second=$((128 * 1380))
recorded() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge $((3 * second)) ]; }

# Bytes of a recording away from silence (128) by more than the mixer's
# rounding.
loud_bytes() {
    od -An -tu1 -v "$1" | tr -s ' ' '\n' | awk '$1 != "" && ($1 < 126 || $1 > 130) { n++ } END { print n + 0 }'
}

run "volume=10" 'recorded "$home/full.raw"' --record-audio "$home/full.raw"
size=$(stat -c %s "$home/full.raw" 2>/dev/null || echo 0)
loud=$(loud_bytes "$home/full.raw")
echo "volume 10: $size bytes recorded, $loud away from silence"
[ $((size % 1380)) = 0 ] && [ "$size" -ge $((3 * second)) ] || { echo "FAIL: not three seconds of whole ticks"; fail=1; }
[ "$loud" -gt $((size / 20)) ] || { echo "FAIL: the engine is not heard"; fail=1; }

run "volume=0" 'recorded "$home/silent.raw"' --record-audio "$home/silent.raw"
loud=$(loud_bytes "$home/silent.raw")
echo "volume 0: $(stat -c %s "$home/silent.raw") bytes recorded, $loud away from silence"
[ "$loud" = 0 ] || { echo "FAIL: heard at volume 0"; fail=1; }

SDL_AUDIODRIVER=no-such-driver run "volume=10" 'grep -q GL_VENDOR "$home/kestrum/lastlog.txt" 2>/dev/null'
said=$(grep -c 'No sound device: the game runs silent' "$home/kestrum/lastlog.txt")
[ "$said" = 1 ] || { echo "FAIL: no-device message logged $said times"; cat "$home/kestrum/lastlog.txt"; fail=1; }
exit $fail
