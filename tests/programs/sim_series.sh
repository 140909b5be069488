#!/usr/bin/env bash
# kestrum-sim --series runs every event of the shipped novice cup (each cut
# short, so its result comes from the live standings) with a robot in the
# player's place, records each into the standings file in the user folder
# and prints the table. The table is worked out again here, from the
# standings file and the points the series file gives: round ranks by the
# round's finish points (ties by the closing event), then each rider's
# total and round cells.
set -u
build=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME=$home
fail=0
out=$("$build/kestrum-sim" --series novice_cup --seconds 40 2>&1)
[ $? = 0 ] || { echo "FAIL: kestrum-sim: $out"; exit 1; }
standings=$home/kestrum/novice_cup.series_standings
[ -f "$standings" ] || { echo "FAIL: no standings file after: $out"; exit 1; }
runs=$(grep -c '^ran event ' <<<"$out")
[ "$runs" = 3 ] || { echo "FAIL: $runs events run: $out"; fail=1; }
[ "$(wc -l <"$standings")" = 3 ] || { echo "FAIL: standings file: $(cat "$standings")"; fail=1; }
grep -q '^Novice Cup Final Standings$' <<<"$out" || { echo "FAIL: no final standings heading: $out"; fail=1; }

# The rows the table should hold, "number|total|cell|cell|...", sorted.
expected=$(awk '
    FNR == NR {
        if ($1 == "robots:") { for (i = 2; i <= NF; i++) num[i - 2] = $i; robots = NF - 1 }
        else if ($1 == "player:") player = $2
        else if ($1 == "event") { k = $2; events = k }
        else if ($1 == "finish") for (i = 3; i <= NF; i++) fin[k, i - 3] = $i
        else if ($1 == "round" && $2 == "points:") for (i = 3; i <= NF; i++) rnd[k, i - 3] = $i
        next
    }
    { done++; for (m = 0; m < NF; m++) pos[done, m] = $(m + 1) - 1 }
    END {
        R = robots + 1; num[robots] = player
        for (m = 0; m < R; m++) sum[m] = 0
        rounds = 0; first = 1
        for (k = 1; k <= done; k++) {
            for (m = 0; m < R; m++) sum[m] += fin[k, pos[k, m]]
            if (rnd[k, 0] == 0) continue
            for (m = 0; m < R; m++) ranked[m] = 0
            for (f = 0; f < R; f++) {
                best = -1
                for (m = 0; m < R; m++) {
                    if (ranked[m]) continue
                    if (best < 0 || sum[m] > sum[best] || (sum[m] == sum[best] && pos[k, m] < pos[k, best])) best = m
                }
                ranked[best] = 1; rank[k, best] = f
            }
            for (m = 0; m < R; m++) sum[m] = 0
        }
        for (k = 1; k <= events; k++) if (rnd[k, 0] != 0) { rounds++; rf[rounds] = first; rl[rounds] = k; first = k + 1 }
        for (m = 0; m < R; m++) {
            total = 0; cells = ""
            for (n = 1; n <= rounds; n++) {
                a = rf[n]; b = rl[n]; count = b - a + 1
                if (b <= done) {
                    pts = rnd[b, rank[b, m]]; total += pts
                    if (count == 2) c = sprintf("%d (%d-%d)", pts, pos[a, m] + 1, pos[a + 1, m] + 1)
                    else if (count == 3) c = sprintf("%d (%d-%d-%d)", pts, pos[a, m] + 1, pos[a + 1, m] + 1, pos[a + 2, m] + 1)
                    else c = sprintf("%d (%d)", pts, rank[b, m] + 1)
                } else if (count == 2 && a <= done) c = sprintf("- (%d-)", pos[a, m] + 1)
                else c = "-"
                cells = cells "|" c
            }
            print num[m] "|" total cells
        }
    }' <(printf '%s\n' "$out") "$standings" | sort)
printed_rows=$(grep -E '^ *[0-9]+ \| ' <<<"$out" | sed -E 's/ *\| */|/g; s/^ +//; s/ +$//')
printed=$(sort <<<"$printed_rows")
[ -n "$expected" ] && [ "$printed" = "$expected" ] || {
    echo "FAIL: the printed table does not follow from the standings file"
    echo "printed:"; echo "$printed"; echo "worked out:"; echo "$expected"
    cat "$standings"; fail=1
}
# Rows by total, larger first.
sorted=$(cut -d'|' -f2 <<<"$printed_rows" | sort -rn)
[ "$(cut -d'|' -f2 <<<"$printed_rows")" = "$sorted" ] || { echo "FAIL: rows not by total: $printed_rows"; fail=1; }
[ $fail = 0 ] && echo "ok: $(tr '\n' '/' <"$standings")"
exit $fail
