# Sourced by program tests that drive the game with synthetic input.
# Gives the test an X server of its own: on the suite's shared display,
# a window another test opens may take the keyboard focus, and a held key
# or a pad's motion would then reach nobody. Sets DISPLAY and stops the
# server when the test's shell ends (call private_display_stop from an
# EXIT trap that replaces this one).
private_display_pid=
private_display_stop() {
    [ -n "$private_display_pid" ] && kill "$private_display_pid" 2>/dev/null
    private_display_pid=
}
private_display_start() {
    command -v Xvfb >/dev/null || return 1
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo" || return 1
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
    private_display_pid=$!
    local number=
    # The server writes its display number once it accepts connections.
    read -r -t 60 number <"$fifo"
    rm -f "$fifo"
    if [ -z "$number" ]; then
        private_display_stop
        return 1
    fi
    export DISPLAY=":$number"
    trap private_display_stop EXIT
}
