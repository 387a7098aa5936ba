#!/usr/bin/env bash
# Types the Maple Hill account into DOSBox's own window through X (Xvfb and
# xdotool), as a user's keyboard would, each key once the program waits for
# it (RUNKEYS.COM says when, in KEYLOG.BIN beside it): DOSBox runs
# FOLDER/dosbox.conf with FOLDER as HOME, as USER (empty: this one), and
# this waits for it to end.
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
# RUNKEYS.COM notes in KEYLOG.BIN each key the program takes ("r") and each
# time it then finds none waiting ("w"): each key is typed only once the
# program has taken every one before it and waits for more, however slowly
# a busy machine runs DOSBox.
log="$folder/../c/KEYLOG.BIN"
typed=0
waiting() {
  local notes=""
  [[ -f $log ]] && notes=$(<"$log")
  local taken=${notes//[^r]/}
  [[ $notes == *w && ${#taken} -eq $typed ]]
}
await() {
  local tries
  for ((tries = 0; tries < 3000; tries++)); do
    waiting && return 0
    kill -0 "$dosbox" 2>/dev/null || { echo "DOSBox ended before key $((typed + 1))" >&2; return 1; }
    sleep 0.01
  done
  echo "the program did not take key $typed and wait for more within 30 s (KEYLOG.BIN: $(cat "$log" 2>/dev/null))" >&2
  return 1
}
# A key by its X name, once the program waits for it.
press() {
  await
  xdotool key "$1"
  typed=$((typed + 1))
}
# Text, a character at a time.
type_text() {
  local i
  for ((i = 0; i < ${#1}; i++)); do
    await
    xdotool type -- "${1:i:1}"
    typed=$((typed + 1))
  done
}
press Return
for line in "Test User" "Maple Hill" "maple" "secret" 'c:\qwk' 'c:\rep' 'c:\qmodem' \
  "5551234" "19200" "10" "t" "z"; do
  type_text "$line"
  press Return
done
press Return
press Return
wait "$dosbox"
