#!/usr/bin/env bash
# The networked race of net_race.sh under attack and when the server goes:
# another local socket sends the server 10,000 malformed, truncated,
# wrong-slot and wrong-connection datagrams a second while three honest
# clients race; the server stays up, its memory stays bounded, every
# client finishes and the server's results and every client's standings
# agree, as without the flood. Then the
# server is killed mid-race: every client says it lost contact and
# kestrum-sim ends by itself.
set -u
build=$1
# Its clients must keep pace with a server that keeps the wall clock, as in
# net_race.sh, so it runs only when asked for.
if [ -z "${KESTRUM_SLOW_TESTS:-}" ]; then
    echo "skipped: set KESTRUM_SLOW_TESTS=1 to race on loopback under attack"
    exit 0
fi
source "$(dirname "$0")/support/net_race.sh"
fail=0

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

log=$net_work/flood.log
out=$net_work/flood.out
net_start_server "$log" || exit 1
rss_before=$(rss_kb "$SERVER_PID")
"$build/net_flood" "$SERVER_PORT" 10000 120 >"$net_work/flood.sent" 2>&1 &
flood=$!
net_pids+=("$flood")
net_sim "$out"; rc=$?
rss_after=$(rss_kb "$SERVER_PID")
kill -TERM $flood 2>/dev/null; wait $flood 2>/dev/null
kill -0 "$SERVER_PID" 2>/dev/null || { echo "FAIL: the server died under the flood: $(tail "$log")"; fail=1; }
net_stop_server
[ $rc = 0 ] || { echo "FAIL (flood): kestrum-sim ended with $rc:"; cat "$out" "$log"; fail=1; }
[ $rc = 0 ] && { net_check_orders flood "$out" "$log" || fail=1; }
grow=$((rss_after - rss_before))
echo "flood: server memory ${rss_before} kB before, ${rss_after} kB after ($grow kB more)"
grep "stopped" "$log"
[ "$grow" -lt 65536 ] || { echo "FAIL: the server grew by $grow kB under the flood"; fail=1; }

log=$net_work/vanish.log
out=$net_work/vanish.out
net_start_server "$log" || exit 1
net_sim "$out" &
sim=$!
net_pids+=("$sim")
for i in $(seq 1 1200); do
    grep -q "starts with 3 riders" "$log" && break
    kill -0 $sim 2>/dev/null || break
    sleep 0.1
done
grep -q "starts with 3 riders" "$log" || { echo "FAIL (vanish): the race did not start: $(cat "$log")"; fail=1; }
kill -KILL "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null
wait $sim; rc=$?
[ $rc = 1 ] || { echo "FAIL (vanish): kestrum-sim ended with $rc"; fail=1; }
lost=$(grep -c "last said: Lost contact with the server" "$out")
[ "$lost" = 3 ] || { echo "FAIL (vanish): not every client noticed:"; cat "$out"; fail=1; }
exit $fail
