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
race=$("$build/kestrum-sim" --riders 3 --seconds 6 --seed 3 --record "$tmp/race.rqdemo" --trace-slot 1 2>&1)
[ $? = 0 ] || { echo "FAIL: recording run: $race"; exit 1; }
head -c 5 "$tmp/race.rqdemo" | grep -q "RQ05 " || { echo "FAIL: no demo header"; fail=1; }
play=$("$build/kestrum-sim" --play "$tmp/race.rqdemo" 2>&1)
[ $? = 0 ] || { echo "FAIL: replay: $play"; exit 1; }
for t in 1 3 5; do
  # The trace prints tenths; the replay three decimals.
  read -r rx ry rz <<<"$(grep "^t   $t.0 slot 1 at" <<<"$race" | awk '{print $6, $7, $8}')"
  read -r px py pz <<<"$(grep "^t    $t slot  1 " <<<"$play" | awk '{print $8, $9, $10}')"
  awk -v a="$rx $ry $rz" -v b="$px $py $pz" 'BEGIN { split(a, r); split(b, p);
      for (i = 1; i <= 3; i++) { d = r[i] - p[i]; if (d < 0) d = -d; if (d > 0.051) exit 1 } }' ||
    { echo "FAIL: at $t s the race had slot 1 at $rx $ry $rz, the replay at $px $py $pz"; fail=1; }
done
[ "$(grep -c '^t    5 slot' <<<"$play")" = 3 ] || { echo "FAIL: not every rider printed: $play"; fail=1; }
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
