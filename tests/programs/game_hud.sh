#!/usr/bin/env bash
# The game draws the race HUD over the scene: in a recorded frame (rows
# bottom first) the tachometer's dark face sits at the bottom right and the
# pit board at the bottom left; with --hidden-hud the scene shows there.
set -u
build=$1
game=$build/game/kestrum
source "$(dirname "$0")/support/game_helpers.sh"
need_display
game_home
mkdir -p "$home/kestrum"
printf 'video_mode=Windowed\n' >"$home/kestrum/config"
W=320 H=240

# Records a few frames of the game with extra options; leaves the last
# complete frame's offset in $start.
record() {
    "$game" --nosound --width $W --height $H --lock-fps 32 --record-video "$@" 2>"$home/stderr" >"$home/video" &
    local pid=$!
    for _ in $(seq 120); do
        [ "$(stat -c %s "$home/video" 2>/dev/null || echo 0)" -ge $((6 * W * H * 3)) ] && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.5
    done
    kill -TERM $pid
    wait $pid
    hdr_len=$(head -n 3 "$home/video" | wc -c)
    local frame=$((hdr_len + W * H * 3)) size
    size=$(stat -c %s "$home/video")
    count=$((size / frame))
    start=$(((count - 1) * frame + hdr_len))
}

# Mean brightness (r + g + b) / 3 of a square of side 2s centred on (x, y),
# y counted from the bottom.
patch() {
    local x=$1 y=$2 s=$3 row sum=0 n=0
    for row in $(seq $((y - s)) $((y + s - 1))); do
        read -r t c < <(dd if="$home/video" bs=1 skip=$((start + (row * W + x - s) * 3)) count=$((2 * s * 3)) \
            2>/dev/null | od -An -tu1 -v | tr -s ' ' '\n' | grep -v '^$' | awk '{ t += $1 } END { print t, NR }')
        sum=$((sum + t))
        n=$((n + c))
    done
    echo $((sum / n))
}

# The dial's face between its hub and the numbers (below the middle, left
# of the needle's usual path), and the pit board's black face.
tach_x=$((W - (27 + 4) * H / 200)) tach_y=$((H * 155 / 1000))
board_x=$((H * 19 / 100)) board_y=$((H * 20 / 100))
fail=0
record --draw-time 1
[ "$count" -ge 2 ] || { echo "FAIL: only $count frames"; cat "$home/stderr"; exit 1; }
dial=$(patch $((tach_x - H * 5 / 100)) $((tach_y - H * 2 / 100)) 3)
board=$(patch $board_x $board_y 4)
echo "with the HUD: dial face $dial, pit board $board"
[ "$dial" -lt 60 ] || { echo "FAIL: no tachometer at the bottom right"; fail=1; }
[ "$board" -lt 60 ] || { echo "FAIL: no pit board at the bottom left"; fail=1; }

record --hidden-hud
dial=$(patch $((tach_x - H * 5 / 100)) $((tach_y - H * 2 / 100)) 3)
board=$(patch $board_x $board_y 4)
echo "with --hidden-hud: $dial, $board"
[ "$dial" -ge 60 ] && [ "$board" -ge 60 ] || { echo "FAIL: --hidden-hud still draws the HUD"; fail=1; }
exit $fail
