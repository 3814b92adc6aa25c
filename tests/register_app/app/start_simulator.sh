# Sourced by the built-program tests. start_simulator SIM WORK [options...]
# starts the local processor simulator (PIN 1234) on a free port among a
# few tries, its standard input held open on fd 3 through WORK/sim.in;
# sets PORT and SIM_PID (empty when none would start). The simulator says
# where it listens, so another program on the port is not taken for it.
start_simulator() {
    local sim="$1" work="$2"
    shift 2
    mkfifo "$work/sim.in"
    SIM_PID=""
    for _ in 1 2 3 4 5; do
        PORT=$((20000 + RANDOM % 20000))
        "$sim" --local "$PORT" --pin 1234 "$@" <"$work/sim.in" >"$work/sim.log" 2>&1 &
        SIM_PID=$!
        exec 3>"$work/sim.in"
        for _ in $(seq 1 50); do
            grep -q "127.0.0.1:$PORT" "$work/sim.log" 2>/dev/null && break
            kill -0 "$SIM_PID" 2>/dev/null || break
            sleep 0.1
        done
        grep -q "127.0.0.1:$PORT" "$work/sim.log" && kill -0 "$SIM_PID" 2>/dev/null && return 0
        exec 3>&-
        SIM_PID=""
    done
    return 1
}
