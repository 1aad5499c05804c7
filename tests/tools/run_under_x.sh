#!/usr/bin/env bash
# run_under_x.sh PROGRAM [ARGS...]: runs PROGRAM on a private X server (Xvfb, 1280x1024, a display
# number it finds free) under the openbox window manager, and stops both afterwards.
set -euo pipefail
for tool in Xvfb openbox xprop xwininfo xdotool; do
    command -v "$tool" >/dev/null || { echo "run_under_x: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb=""
wm=""
cleanup_x() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    wm=""
    xvfb=""
}
cleanup() {
    cleanup_x
    rm -rf "$work"
}
trap cleanup EXIT
# Starts Xvfb and openbox; false when either did not come up.
start_x() {
    : >"$work/display"
    # Xvfb writes the number of the display it took to the descriptor given.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "run_under_x: Xvfb did not start" >"$work/why"; return 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    # A configuration of openbox's own, so the user's does not change what the test sees.
    export XDG_CONFIG_HOME="$work/config"
    mkdir -p "$XDG_CONFIG_HOME"
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
        kill -0 "$wm" 2>/dev/null || break
        sleep 0.1
    done
    echo "run_under_x: openbox did not start" >"$work/why"
    return 1
}
# A server or window manager that fails to come up on a loaded machine is started again.
for attempt in 1 2 3; do
    start_x && break
    [ "$attempt" -lt 3 ] || { cat "$work/why" "$work/xvfb.log" "$work/openbox.log" >&2; exit 1; }
    cleanup_x
done
export QT_QPA_PLATFORM=xcb
"$@"
