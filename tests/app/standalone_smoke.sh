#!/usr/bin/env bash
# Starts the real standalone app on a virtual display with no sound card: it must open a
# "TARN AMP" window holding the 1600 x 800 editor, quit cleanly on SIGINT, and save the sound.
# It also clicks the tuner and the manual's "?" button like a player would, keeping a
# screenshot of each (SCREENSHOT with -tuner and -manual before its extension).
#   standalone_smoke.sh APP SCREENSHOT
set -euo pipefail
app=$1
shot=$2

if [ -z "${SMOKE_INNER:-}" ]; then
    # Own virtual display, so the test runs the same with or without one.
    export SMOKE_INNER=1
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home "$app" >"$home/app.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --name '^TARN AMP$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "app exited early"; cat "$home/app.log"; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "no window titled TARN AMP"; exit 1; }
sleep 2 # let the editor paint

geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
width=${geometry%x*}
height=${geometry#*x}
echo "window $geometry"
# The window holds the editor at its default size, plus the app's own option bar.
[ "$width" -ge 1600 ] && [ "$width" -le 1700 ] || { echo "window width $width"; exit 1; }
[ "$height" -ge 800 ] && [ "$height" -le 900 ] || { echo "window height $height"; exit 1; }

import -window "$window" "$shot"
echo "screenshot: $shot"

# The editor fills the bottom 1600 x 800 of the window; click in editor coordinates.
top=$((height - 800))
click() {
    xdotool mousemove --window "$window" "$1" $((top + $2)) click 1
    sleep 1
}
changed() { # how many pixels differ between two screenshots
    compare -metric AE "$1" "$2" null: 2>&1 | awk '{ printf "%d", $1 }' || true
}

tunerShot=${shot%.*}-tuner.${shot##*.}
click 800 728 # the tuner display is its own on/off button
import -window "$window" "$tunerShot"
[ "$(changed "$shot" "$tunerShot")" -gt 0 ] || { echo "clicking the tuner changed nothing"; exit 1; }
echo "screenshot: $tunerShot"

manualShot=${shot%.*}-manual.${shot##*.}
click 1500 32 # "?"
import -window "$window" "$manualShot"
[ "$(changed "$tunerShot" "$manualShot")" -gt 10000 ] || { echo "the manual did not open"; exit 1; }
echo "screenshot: $manualShot"

kill -INT "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; cat "$home/app.log"; exit 1; }

settings=$(find "$home" -name 'TARN AMP.settings' | head -n 1)
[ -n "$settings" ] || { echo "no settings file"; exit 1; }
grep -q 'name="filterState"' "$settings" || { echo "sound not saved on quit"; exit 1; }
echo "1 passed, 0 failed"
