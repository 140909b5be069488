#!/usr/bin/env bash
# A time trial on "oakbasin" ridden with synthetic key presses from an empty
# user folder: "Time Trial" -> "Start", then the keys steer the bike
# through the gates. The first lap line starts the recording of a lap; a
# whole lap later that lap is kept as the fastest ("oakbasin/fastlap.rqdemo"
# in the user folder) and ridden again by a ghost beside the player on the
# next lap. The keys follow the bike's course line of --super-debug
# (position, heading, speed, next gate and an aim on the robots' racing
# line every 16 ticks): steer towards the aim, hold about 18 mph; a bike standing for three seconds
# backs up for two and rides on swerving to one side (backing up does not
# void the attempt here). With KESTRUM_SHOTS naming a folder the
# ghost on the second lap is saved there (chase view, player stopped).
set -u
build=$1
# The steering loop can still wedge the bike against the course for minutes,
# so this ride runs only when asked for.
if [ -z "${KESTRUM_SLOW_TESTS:-}" ]; then
    echo "skipped: set KESTRUM_SLOW_TESTS=1 to ride the time trial"
    exit 0
fi
game=$build/game/kestrum
source "$(dirname "$0")/support/game_input.sh"
log=$home/kestrum/lastlog.txt
mkdir -p "$home/kestrum"
# Backing up out of a wedge must not void the attempt here.
printf 'video_mode=Windowed\ntime_trial_abort=No\n' >"$home/kestrum/config"
"$game" --nosound --super-debug --track oakbasin --width 640 --height 480 >/dev/null 2>"$home/stderr" &
pid=$!

fail() {
    echo "FAIL: $*"
    [ -f "$log" ] && grep -E 'Menu:|demo|Error' "$log" | tail -n 20
    [ -f "$log" ] && grep 'Course:' "$log" | tail -n 5
    cat "$home/stderr"
    exit 1
}
# The newest course line: "Course: tick T at X Z forward FX FZ speed MPH
# gates G next GX GZ line LX LZ" (LX LZ: the aim, 25 ft on along the
# robots' racing line, or the next gate where the track has none).
course() {
    tail -c 600 "$log" | grep 'Course: tick' | tail -n 1
}

wait_log 'Menu: Main Menu' 120
focus_game
keys Down Down Down Return  # "Time Trial", after "Points Series"
wait_log 'Menu: Time Trial' 10
keys Down Return  # "Start"
wait_log 'Course: tick' 120
first=$(course | awk '{ print $4 }')

# Rides until the fastest lap plays, or gives up after ten minutes of race
# time. Each look at the newest course line presses and releases only the
# keys that change (all held keys are pressed again now and then, in case
# one went astray).
steer=0 gas=0 brake=0 back=0 last= n=0 standing=0 recover=0 side=1
while ! grep -q "fastlap.rqdemo': " "$log"; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended early"
    line=$(course)
    if [ -z "$line" ] || [ "$line" = "$last" ]; then
        sleep 0.05
        continue
    fi
    last=$line
    read -r tick s g b still < <(awk '{
        x = $6; z = $7; fx = $9; fz = $10; mph = $12; tx = $19 - x; tz = $20 - z
        a = atan2(tx * -fz + tz * fx, tx * fx + tz * fz)  # the aim, right of ahead when > 0
        want = (a > 0.4 || a < -0.4) ? 11 : 18
        print $4, (a > 0.05 ? 1 : a < -0.05 ? -1 : 0), (mph < want ? 1 : 0), (mph > want + 3 ? 1 : 0),
              (mph < 0.5 && mph > -0.5) ? 1 : 0 }' <<<"$line")
    [ "$tick" -gt $((first + 600 * 128)) ] && fail "no lap in ten minutes of race time"
    # Stuck against something: back up (16 lines), then swerve (8 lines).
    if [ "$recover" -gt 0 ]; then
        recover=$((recover - 1))
        if [ "$recover" -ge 8 ]; then
            s=0 g=0 b=0 bk=1
        else
            s=$side g=1 b=0 bk=0
        fi
    else
        bk=0
        [ "$still" = 1 ] && [ "$gas" = 1 ] && standing=$((standing + 1)) || standing=0
        if [ "$standing" -ge 24 ]; then
            standing=0 recover=24 side=$((-side))
        fi
    fi
    cmd=()
    n=$((n + 1))
    if [ "$s" != "$steer" ]; then
        [ "$steer" = 1 ] && cmd+=(keyup Right)
        [ "$steer" = -1 ] && cmd+=(keyup Left)
        [ "$s" = 1 ] && cmd+=(keydown Right)
        [ "$s" = -1 ] && cmd+=(keydown Left)
        steer=$s
    elif [ $((n % 20)) = 0 ]; then
        [ "$steer" = 1 ] && cmd+=(keydown Right)
        [ "$steer" = -1 ] && cmd+=(keydown Left)
    fi
    if [ "$g" != "$gas" ] || [ $((n % 20)) = 0 ]; then
        [ "$g" = 1 ] && cmd+=(keydown x) || cmd+=(keyup x)
        gas=$g
    fi
    if [ "$bk" != "$back" ]; then
        [ "$bk" = 1 ] && cmd+=(keydown b) || cmd+=(keyup b)
        back=$bk
    fi
    if [ "$b" != "$brake" ]; then
        [ "$b" = 1 ] && cmd+=(keydown c keydown v) || cmd+=(keyup c keyup v)
        brake=$b
    fi
    [ ${#cmd[@]} -gt 0 ] && xdotool "${cmd[@]}"
done
xdotool keyup x keyup Left keyup Right keyup b keydown c keydown v
grep -q "Playing demo '@oakbasin/fastlap.rqdemo': 1 riders on oakbasin" "$log" ||
    fail "the fastest lap did not play with its one rider"
fast=$home/kestrum/oakbasin/fastlap.rqdemo
[ -s "$fast" ] || fail "no fastest-lap file"
head -n 2 "$fast" | tr '\n' ' ' | grep -q '^RQ05 1 [0-9]* [0-9]* [0-9]* oakbasin $' ||
    fail "the fastest-lap file's header: $(head -n 2 "$fast" | tr '\n' ' ')"
records=$(($(stat -c %s "$fast") / 39))
echo "the fastest lap holds about $records ticks"
[ "$records" -gt 1280 ] || fail "the fastest lap is only $records ticks"

if [ -n "${KESTRUM_SHOTS:-}" ] && command -v import >/dev/null; then
    # The player brakes to a stop while the ghost rides on; then the chase view.
    at=$(course | awk '{ print $4 }')
    until [ "$(course | awk '{ print $4 }')" -gt $((at + 3 * 128)) ]; do
        kill -0 "$pid" 2>/dev/null || fail "the game ended early"
        sleep 0.1
    done
    xdotool key Tab
    sleep 2
    import -window "$wid" "$KESTRUM_SHOTS/time-trial-ghost.png"
fi
xdotool keyup c keyup v
stop_game
echo "ok"
