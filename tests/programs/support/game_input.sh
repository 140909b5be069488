# Sourced by program tests that start the game and drive it with synthetic
# input: skips the test without xdotool or Xvfb, gives it an X server of its
# own, a scratch user folder in $home, and on exit kills the game whose
# process id the test keeps in $pid, removes the folder and stops the
# server. The helpers of game_helpers.sh come with it.
source "$(dirname "${BASH_SOURCE[0]}")/private_display.sh"
source "$(dirname "${BASH_SOURCE[0]}")/game_helpers.sh"
if ! command -v xdotool >/dev/null || ! command -v Xvfb >/dev/null; then
    echo "no Xvfb or no xdotool; skipped"
    exit 0
fi
private_display_start || { echo "FAIL: no X server of its own could start"; exit 1; }
game_home
cleanup() {
    game_cleanup
    private_display_stop
}
trap cleanup EXIT
