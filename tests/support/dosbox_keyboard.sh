#!/usr/bin/env bash
# Types the Maple Hill account into DOSBox's own window through X (Xvfb and
# xdotool), as a user's keyboard would: DOSBox runs FOLDER/dosbox.conf with
# FOLDER as HOME, as USER (empty: this one), and this waits for it to end.
# Usage: dosbox_keyboard.sh FOLDER [USER-PREFIX...]
set -euo pipefail
folder=$1
shift
exec 3>"$folder/display"
# -displayfd takes the first number free on the whole machine (the abstract
# socket it also listens on is the machine's, whatever root it runs in), so
# two at once never share a display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$folder/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [[ -s "$folder/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$folder/display")"
(cd "$folder" && HOME="$folder" SDL_AUDIODRIVER=dummy timeout -k 5 120 "$@" dosbox -conf dosbox.conf \
  -noconsole >"$folder/dosbox.log" 2>&1) &
dosbox=$!
window=$(timeout 30 xdotool search --sync --name DOSBox | head -n 1)
xdotool windowfocus --sync "$window"
# Until DOSBox's title names the program (DOS has started it), then a
# moment for its welcome screen.
for _ in $(seq 300); do
  [[ $(xdotool getwindowname "$window") == *CALLWRIT* ]] && break
  sleep 0.1
done
sleep 0.5
# As a person types: a key at a time, each given time to reach the BIOS's
# buffer and the program before the next, and a pause after each answer.
# A machine busy with other work slows DOSBox down, and keys sent faster
# than it takes them come out of order.
press() { xdotool key --delay 120 "$1"; sleep 1; }
press Return
for line in "Test User" "Maple Hill" "maple" "secret" 'c:\qwk' 'c:\rep' 'c:\qmodem' \
  "5551234" "19200" "10" "t" "z"; do
  xdotool type --delay 150 "$line"
  sleep 0.3
  press Return
done
press Return
sleep 1
press Return
wait "$dosbox"
