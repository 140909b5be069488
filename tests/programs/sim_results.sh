#!/usr/bin/env bash
# A headless race that finishes leaves results.txt in the user folder, as
# the game does: CRLF lines, the header, and the riders in the finishing
# order kestrum-sim prints.
set -u
build=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME=$home
out=$("$build/kestrum-sim" --track saltmarsh --riders 3 --laps 1 2>&1)
[ $? = 0 ] || { echo "FAIL: kestrum-sim: $out"; exit 1; }
results=$home/kestrum/results.txt
[ -f "$results" ] || { echo "FAIL: no results.txt after: $out"; exit 1; }
fail=0
grep -q "^race finished" <<<"$out" || { echo "FAIL: the race did not finish: $out"; fail=1; }
head -n 1 "$results" | grep -qE '^Time=0\.00\|Laps=1\|Track=saltmarsh\|Date=[0-9]+'$'\r''$' ||
    { echo "FAIL: header: $(head -n 1 "$results" | od -c | head -3)"; fail=1; }
lines=$(wc -l <"$results")
crlf=$(grep -c $'\r$' "$results")
[ "$lines" = "$crlf" ] || { echo "FAIL: $crlf of $lines lines end in CRLF"; fail=1; }
# The numbers of the printed standings and of the results table, in order.
printed=$(grep -oE '^ *[0-9]+\. gate +[0-9]+ #[0-9]+' <<<"$out" | sed 's/.*#//' | tr '\n' ' ')
filed=$(sed -n '3,5p' "$results" | cut -d'|' -f1 | tr -d ' \r' | tr '\n' ' ')
[ -n "$printed" ] && [ "$printed" = "$filed" ] ||
    { echo "FAIL: printed order '$printed', results order '$filed'"; cat "$results"; fail=1; }
exit $fail
