#!/usr/bin/env bash
# The game's engine sound as a player meets it: the robot behind the title
# is heard in an audio recording, the configured "Volume" 0 silences it,
# with no sound device the game runs silent and says so once, "--nosound"
# opens no device at all, and turning the "Volume" slider down to 0 on
# "Graphics/Sound Setup" silences the engines at once and is saved.
set -u
build=$1
game=$build/game/kestrum
source "$(dirname "$0")/support/game_helpers.sh"
need_display
game_home
log=$home/kestrum/lastlog.txt
fail=0

# A fresh user folder whose configuration holds the line given.
fresh_home() {
    rm -rf "$home/kestrum"
    mkdir -p "$home/kestrum"
    printf 'video_mode=Windowed\n%s\n' "$1" >"$home/kestrum/config"
}

# Runs the game with a configuration line and options until the shell
# test given second holds (a minute at most).
run() {
    local config=$1 done_when=$2
    shift 2
    fresh_home "$config"
    "$game" --width 320 --height 240 "$@" >/dev/null 2>"$home/stderr" &
    pid=$!
    for _ in $(seq 600); do
        eval "$done_when" && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    kill -TERM $pid
    wait $pid || { echo "FAIL: status $? with $*"; cat "$home/stderr"; fail=1; }
    pid=
}

# One second of race time, one tick (690 stereo frames) at a time.
second=$((128 * 1380))
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
recorded() { [ "$(size_of "$1")" -ge $((3 * second)) ]; }

# Bytes away from silence (128) by more than the mixer's rounding, of a
# whole recording or of COUNT bytes from byte FROM.
loud_bytes() {
    local file=$1 from=${2:-0} count=${3:-}
    if [ -n "$count" ]; then
        tail -c +$((from + 1)) "$file" | head -c "$count"
    else
        cat "$file"
    fi | od -An -tu1 -v | tr -s ' ' '\n' |
        awk '$1 != "" && ($1 < 126 || $1 > 130) { n++ } END { print n + 0 }'
}

run "volume=10" 'recorded "$home/full.raw"' --record-audio "$home/full.raw"
size=$(size_of "$home/full.raw")
loud=$(loud_bytes "$home/full.raw")
echo "volume 10: $size bytes recorded, $loud away from silence"
[ $((size % 1380)) = 0 ] && [ "$size" -ge $((3 * second)) ] || { echo "FAIL: not three seconds of whole ticks"; fail=1; }
[ "$loud" -gt $((size / 20)) ] || { echo "FAIL: the engine is not heard"; fail=1; }

run "volume=0" 'recorded "$home/silent.raw"' --record-audio "$home/silent.raw"
loud=$(loud_bytes "$home/silent.raw")
echo "volume 0: $(size_of "$home/silent.raw") bytes recorded, $loud away from silence"
[ "$loud" = 0 ] || { echo "FAIL: heard at volume 0"; fail=1; }

ran() { grep -q GL_VENDOR "$log" 2>/dev/null; }
SDL_AUDIODRIVER=no-such-driver run "volume=10" ran
said=$(grep -c 'No sound device: the game runs silent' "$log")
[ "$said" = 1 ] || { echo "FAIL: no-device message logged $said times"; cat "$log"; fail=1; }

# "--nosound" asks for silence: no device is tried, so none is missing.
run "volume=10" ran --nosound
ran || { echo "FAIL: the game did not start with --nosound"; fail=1; }
if grep -E 'audio|sound device' "$log"; then
    echo "FAIL: --nosound opened or looked for a sound device"
    fail=1
fi

# The slider, with synthetic keys on an X server of the test's own.
if ! command -v xdotool >/dev/null; then
    echo "no xdotool; the Volume slider is not tried"
    exit $fail
fi
source "$(dirname "$0")/support/private_display.sh"
private_display_start || { echo "FAIL: no X server of our own"; exit 1; }
trap 'private_display_stop; game_cleanup' EXIT

# Waits up to $2 seconds for the log to hold $1.
wait_log() {
    for _ in $(seq 1 $(($2 * 10))); do
        grep -qE "$1" "$log" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || { echo "FAIL: the game ended early"; cat "$home/stderr"; exit 1; }
        sleep 0.1
    done
    echo "FAIL: no '$1' in the log after $2 s"
    grep -E 'Menu:' "$log"
    exit 1
}
# Waits (up to two minutes) until the recording has grown to $1 bytes.
wait_recorded() {
    for _ in $(seq 1200); do
        [ "$(size_of "$rec")" -ge "$1" ] && return 0
        kill -0 "$pid" 2>/dev/null || { echo "FAIL: the game ended early"; exit 1; }
        sleep 0.1
    done
    echo "FAIL: the recording stopped at $(size_of "$rec") bytes"
    exit 1
}

rec=$home/slider.raw
fresh_home "volume=10"
"$game" --debug --width 640 --height 480 --record-audio "$rec" >/dev/null 2>"$home/stderr" &
pid=$!
wait_log 'Menu: Main Menu' 120
wid=$(xdotool search --sync --onlyvisible --name '^Kestrum$' | head -n 1)
[ -n "$wid" ] || { echo "FAIL: no game window"; exit 1; }
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool mousemove 0 0  # the pointer out of the way of the menu items
wait_recorded "$second"
before=$(size_of "$rec")
loud=$(loud_bytes "$rec" 0 "$before")
echo "Volume 10 behind the menu: $loud of $before bytes away from silence"
[ "$loud" -gt $((before / 20)) ] || { echo "FAIL: the robot is not heard behind the menu"; fail=1; }

# From "Quit" at the foot of the main menu (the ends hold) up past
# "Customize Controls".
for _ in $(seq 12); do xdotool key --delay 30 Down; done
xdotool key --delay 60 Up Up Return
wait_log 'Menu: Graphics/Sound Setup' 10
# "Volume" is the last item (the ends hold), then ten steps down to 0.
for _ in $(seq 25); do xdotool key --delay 30 Down; done
for _ in $(seq 10); do xdotool key --delay 30 Left; done
turned=$(size_of "$rec")
wait_recorded $((turned + second))
loud=$(loud_bytes "$rec" $((turned + second / 2)) $((second / 2)))
echo "half a second after Volume 0: $loud bytes away from silence"
[ "$loud" = 0 ] || { echo "FAIL: still heard after the slider went to 0"; fail=1; }

kill -TERM $pid
wait $pid || { echo "FAIL: status $? ending the game"; cat "$home/stderr"; fail=1; }
pid=
grep -qE '^volume=0(\.0*)?$' "$home/kestrum/config" ||
    { echo "FAIL: the Volume was not saved"; grep volume "$home/kestrum/config"; fail=1; }
exit $fail
