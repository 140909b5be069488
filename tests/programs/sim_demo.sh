#!/usr/bin/env bash
# Demos headless: a race recorded with --record and replayed with --play
# puts every rider where the race had it at each whole second, and the
# replay's standings are the race's; a missing demo or an unwritable file
# exits 1.
set -u
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME=$tmp/user
fail=0
race=$("$build/kestrum-sim" --riders 3 --seconds 6 --seed 3 --record "$tmp/race.rqdemo" --positions 2>&1)
[ $? = 0 ] || { echo "FAIL: recording run: $race"; exit 1; }
head -c 5 "$tmp/race.rqdemo" | grep -q "RQ05 " || { echo "FAIL: no demo header"; fail=1; }
play=$("$build/kestrum-sim" --play "$tmp/race.rqdemo" 2>&1)
[ $? = 0 ] || { echo "FAIL: replay: $play"; exit 1; }
# Each whole second, each rider: the same place (to the printed 0.001 ft,
# give or take a step of the record) and the same gates.
grep '^t ' <<<"$race" >"$tmp/race.txt"
grep '^t ' <<<"$play" >"$tmp/play.txt"
[ "$(wc -l <"$tmp/race.txt")" = 18 ] || { echo "FAIL: the race printed $(wc -l <"$tmp/race.txt") places"; fail=1; }
paste -d'|' "$tmp/race.txt" "$tmp/play.txt" | awk -F'|' '{ split($1, r, " +"); split($2, p, " +");
    if (r[2] != p[2] || r[4] != p[4] || r[12] != p[12]) { print "FAIL: " $0; bad = 1 }
    for (i = 8; i <= 10; i++) { d = r[i] - p[i]; if (d < 0) d = -d; if (d > 0.002) { print "FAIL: " $0; bad = 1 } } }
    END { exit bad }' || fail=1
order=$(grep -E '^ ?[0-9]+\. gate' <<<"$race" | awk '{print $3 - 1}' | tr '\n' ' ')
[ "standings $order" = "$(grep '^standings' <<<"$play") " ] ||
  { echo "FAIL: standings differ: race '$order', replay '$(grep '^standings' <<<"$play")'"; fail=1; }

"$build/kestrum-sim" --play "$tmp/none.rqdemo" >/dev/null 2>&1
[ $? = 1 ] || { echo "FAIL: a missing demo played"; fail=1; }
"$build/kestrum-sim" --seconds 1 --record "$tmp/race.rqdemo/x/y" >/dev/null 2>&1
[ $? = 1 ] || { echo "FAIL: an unwritable demo accepted"; fail=1; }
"$build/kestrum-sim" --play a --record b >/dev/null 2>&1
[ $? = 2 ] || { echo "FAIL: --play with --record accepted"; fail=1; }
exit $fail
