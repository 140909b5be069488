# Shared by the networked race tests: a kestrum-server on a free loopback
# port and a kestrum-sim --connect race against it, both running the race
# clock NET_SCALE times faster than the wall clock. Everything is sent to
# 127.0.0.1 only; every process started here is ended on exit.
#
# The scale shrinks every timeout too: a client takes its server for gone
# after 10 s of silence, which at 8 times was 1.25 s of wall time, and a
# server stalled that long on a machine busy with a whole test suite cut
# every client off. At 4 times a stall must last 2.5 s.
NET_SCALE=4
net_work=$(mktemp -d)
net_pids=()
net_cleanup() {
    for p in "${net_pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
    rm -rf "$net_work"
}
trap net_cleanup EXIT

# net_start_server LOG [server options]: sets SERVER_PID and SERVER_PORT.
net_start_server() {
    local log=$1; shift
    local started=0 try i
    for try in 1 2 3 4 5; do
        SERVER_PORT=$((20000 + RANDOM % 20000))
        "$build/kestrum-server" --port "$SERVER_PORT" --bind 127.0.0.1 --track oakbasin --laps 2 \
            --time-scale $NET_SCALE --lobby 60 --results 60 --idle 120 "$@" >"$log" 2>&1 &
        SERVER_PID=$!
        net_pids+=("$SERVER_PID")
        for i in $(seq 1 300); do
            grep -q "listening on UDP port $SERVER_PORT" "$log" && { started=1; break; }
            kill -0 "$SERVER_PID" 2>/dev/null || break
            sleep 0.1
        done
        [ $started = 1 ] && return 0
        kill -KILL "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null
    done
    echo "FAIL: the server did not start: $(cat "$log")"
    return 1
}

net_stop_server() {
    kill -TERM "$SERVER_PID" 2>/dev/null
    wait "$SERVER_PID"
}

# net_sim OUT [sim options]: three riders, each a client, two laps, each
# later rider following 3 ft/s slower than the one before.
net_sim() {
    local out=$1; shift
    timeout 600 "$build/kestrum-sim" --connect "127.0.0.1:$SERVER_PORT" --riders 3 --laps 2 --pace-step 3 \
        --time-scale $NET_SCALE --seconds 1200 --data "$build/game" "$@" >"$out" 2>&1
}

# The rider numbers of the server's final results, in order.
net_server_order() {
    grep -m1 "result race" "$1" | grep -oE ' [0-9]+\. slot [0-9]+ #[0-9]+' | sed 's/.*#/#/' | tr '\n' ' ' | sed 's/ $//'
}

# net_check_orders NAME SIMOUT SERVERLOG: the server's results have all
# three riders finished, and every client's standings give the same order.
# (Which robot wins is the race's business: a fall decides it as often as
# the pace.)
net_check_orders() {
    local name=$1 out=$2 log=$3 ok=0
    local server_order client_orders
    server_order=$(net_server_order "$log")
    [ "$(echo "$server_order" | wc -w)" = 3 ] && ! grep -m1 "result race" "$log" | grep -q "not finished" ||
        { echo "FAIL ($name): server results '$server_order'"; cat "$log"; ok=1; }
    client_orders=$(grep -c "finishing order: $server_order\$" "$out")
    [ "$client_orders" = 3 ] || { echo "FAIL ($name): clients' orders differ from the server's '$server_order':"; cat "$out"; ok=1; }
    return $ok
}
