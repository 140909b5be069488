#!/usr/bin/env bash
# kestrum-server as an operator meets it: bad options and unknown tracks
# are refused with a message, a running server logs its start and ends
# cleanly on SIGTERM and SIGINT.
set -u
build=$1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
fail=0
out=$("$build/kestrum-server" --laps x 2>&1); rc=$?
[ $rc = 2 ] && grep -q "bad value for --laps" <<<"$out" || { echo "FAIL: --laps x gave $rc: $out"; fail=1; }
out=$("$build/kestrum-server" --frobnicate 2>&1); rc=$?
[ $rc = 2 ] && grep -q "unknown option" <<<"$out" || { echo "FAIL: an unknown option gave $rc: $out"; fail=1; }
out=$("$build/kestrum-server" --track nosuchtrack --port 1 2>&1); rc=$?
[ $rc = 1 ] && grep -q "no track named 'nosuchtrack'" <<<"$out" || { echo "FAIL: an unknown track gave $rc: $out"; fail=1; }

for sig in TERM INT; do
    started=0
    for try in 1 2 3 4 5; do
        port=$((20000 + RANDOM % 20000))
        "$build/kestrum-server" --port $port --bind 127.0.0.1 --track oakbasin --track saltmarsh >"$log" 2>&1 &
        pid=$!
        for i in $(seq 1 200); do
            grep -q "listening on UDP port $port" "$log" && { started=1; break; }
            kill -0 $pid 2>/dev/null || break
            sleep 0.1
        done
        [ $started = 1 ] && break
        wait $pid 2>/dev/null
    done
    [ $started = 1 ] || { echo "FAIL: the server did not start: $(cat "$log")"; exit 1; }
    grep -q "tracks: oakbasin saltmarsh" "$log" || { echo "FAIL: start line: $(cat "$log")"; fail=1; }
    kill -$sig $pid
    wait $pid; rc=$?
    [ $rc = 0 ] || { echo "FAIL: SIG$sig ended the server with $rc: $(cat "$log")"; fail=1; }
    grep -q "kestrum-server stopped" "$log" || { echo "FAIL: no stop line after SIG$sig: $(cat "$log")"; fail=1; }
done
exit $fail
