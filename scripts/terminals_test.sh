#!/usr/bin/env bash
# Runs the program in real terminals, as a user does: xterm, xfce4-terminal
# (VTE), kitty, alacritty and rxvt-unicode, each at 80x25 on an X display of
# the test's own (Xvfb), typed at by xdotool through the whole Maple Hill
# run; and the Linux text console of the tests' own VM (Debian's own kernel
# in QEMU, tests/support/vm/run), typed at by QEMU's keyboard through its
# monitor. Each screen is read back from screenshots as
# the PC's cells and held against the core's own screens: every cell's
# colours (the exact VGA ones where the terminal takes 24-bit colour), ink
# where a glyph is and none where a blank is, the box lines running on from
# cell to cell, the cursor a blinking underline in its place, the Enter
# cue's blink; then the exit code and the script, byte for byte.
# Screenshots of a failure stay in build/terminals/, with what each check
# found. TERMINALS="xterm linux-console" runs only those.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/packages.sh"
needs "$terminals_test_packages"
bash "$top/scripts/lib/configure_tests.sh" "$top/build"
bash "$top/scripts/lib/quietly.sh" "the tests' build" cmake --build "$top/build" \
  --target callwright terminal_pixels
binary="$top/build/app/callwright"
pixels="$top/build/tests/terminal_pixels"
kept="$top/build/terminals"
rm -rf "$kept"
mkdir -p "$kept"

work=$(mktemp -d)
xvfb=
pid=
# Nothing may stop it half-way (a kill of what has already ended fails).
cleanup() {
  [[ -z "$pid" ]] || kill "$pid" 2>/dev/null || true
  [[ -z "$xvfb" ]] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Each terminal sets COLORTERM itself where it takes 24-bit colour.
unset COLORTERM
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# Glyphs without grey edges, so that a pixel is either the cell's
# background or its ink: the colours are then read exactly.
cat >"$work/fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintfull</const></edit>
  </match>
</fontconfig>
EOF
export FONTCONFIG_FILE="$work/fonts.conf"
# Each terminal's own settings from here, never the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME/xfce4/terminal" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# kitty and alacritty draw with OpenGL: Mesa's software renderer here.
export LIBGL_ALWAYS_SOFTWARE=1

# An X display of the test's own.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 </dev/null &
xvfb=$!
read -r -t 30 number <"$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"

# What the program reads: today's date and the kernel's version.
read -r year month day weekday <<<"$(date +'%Y %-m %-d %w')"
IFS=.- read -r major minor _ <<<"$(uname -r)"
facts=(--date "$year" "$month" "$day" "$weekday" --version "$major" "$minor")
# The console's: Debian's kernel, and the date of QEMU's clock, in UTC.
kernel=$(ls /boot/vmlinuz-* | sort -V | tail -n 1)
IFS=.- read -r major minor _ <<<"${kernel#/boot/vmlinuz-}"
read -r year month day weekday <<<"$(date -u +'%Y %-m %-d %w')"
console_facts=(--date "$year" "$month" "$day" "$weekday" --version "$major" "$minor")

# The colours each terminal's palette gives the PC's sixteen, in the PC's
# order (Black, Blue, Green, Cyan, Red, Magenta, Brown, LightGray, and the
# bright ones), where it does not take 24-bit colour.
xterm_palette=000000,0000ee,00cd00,00cdcd,cd0000,cd00cd,cdcd00,e5e5e5,7f7f7f,5c5cff,00ff00,00ffff,ff0000,ff00ff,ffff00,ffffff
rxvt_palette=000000,0000cd,00cd00,00cdcd,cd0000,cd00cd,cdcd00,e5e5e5,4d4d4d,0000ff,00ff00,00ffff,ff0000,ff00ff,ffff00,ffffff

# The program as the terminal starts it, in a folder of its own, leaving
# its exit code beside the script; the window stays a few seconds more,
# for the screen the run leaves and the terminal's own cursor.
cat >"$work/inside.sh" <<'EOF'
cd "$1" || exit 1
"$2"
echo $? >exit
sleep 4
EOF

# NAME | palette (vga: the exact VGA colours; xfce4-terminal's own palette
# has them) | how the blinking Enter cue shows (blinks, steady, bright: on a
# bright background) | the terminal's own cursor once the run is over (a
# block; rxvt-unicode draws none at the end of this run's output, whatever
# comes last: its own shape, the PC's, or none asked for; the console keeps
# the PC's) | the command, to which the program is added.
read -r -d '' terminals <<EOF || true
xterm|$xterm_palette|blinks|block|xterm -geometry 80x25 -fa DejaVu\ Sans\ Mono -fs 12 -e
xfce4-terminal|vga|blinks|block|xfce4-terminal --disable-server --geometry 80x25 --hide-menubar --hide-toolbar --hide-scrollbar --font=DejaVu\ Sans\ Mono\ 12 -x
kitty|vga|steady|block|kitty --config NONE -o font_family=DejaVu\ Sans\ Mono -o font_size=12 -o initial_window_width=80c -o initial_window_height=25c -o remember_window_size=no -o window_padding_width=0 --
alacritty|vga|steady|block|alacritty --config-file $work/alacritty.yml -e
rxvt-unicode|$rxvt_palette|bright|none|urxvt -geometry 80x25 +sb -fn xft:DejaVu\ Sans\ Mono:pixelsize=16 -e
linux-console|vga|bright|underline|
EOF

cat >"$work/alacritty.yml" <<'EOF'
window:
  dimensions: {columns: 80, lines: 25}
  padding: {x: 0, y: 0}
font:
  normal: {family: DejaVu Sans Mono}
  size: 12
EOF

results=()
failed=0
# What each check found, failed or not: printed for a failure, kept always.
note() { printf '%-15s %s\n' "$name" "$*" | tee -a "$kept/$name.txt"; }
seen() { printf '%s\n' "$*" >>"$kept/$name.txt"; }

# One screenshot of the terminal's window, as PPM.
shot() {
  if [[ $name == linux-console ]]; then
    rm -f "$1"
    monitor "screendump $1" && [[ -s $1 ]]
  else
    import -depth 8 -window "$window" "ppm:$1" 2>/dev/null
  fi
}

# Waits up to 20 s for the screen of wait $1 to show as the core's; keeps the
# last picture on failure.
reach() {
  local wait=$1 end=$((SECONDS + 20)) out
  while :; do
    if shot "$work/frame.ppm" && out=$("$pixels" "${check[@]}" cells "$wait" "$work/frame.ppm"); then
      seen "wait $wait: $out"
      return 0
    fi
    if ((SECONDS >= end)); then
      note "wait $wait: ${out:-no picture}"
      convert "$work/frame.ppm" "$kept/$name-wait-$wait.png" 2>/dev/null || true
      return 1
    fi
    sleep 0.2
  done
}

# Keeps the first of the frames a failed check looked at.
keep_frame() {
  convert "$work/blink-0.ppm" "$kept/$name-$1.png" 2>/dev/null || true
}

# Ten frames over two seconds: what blinks changes among them.
frames() {
  local i
  for i in 0 1 2 3 4 5 6 7 8 9; do
    shot "$work/blink-$i.ppm"
    sleep 0.2
  done
}

# Types a line and Enter: by xdotool, or on the console by QEMU's keyboard,
# key by key (a capital with Shift).
type_line() {
  local line=$1 i char key
  if [[ $name != linux-console ]]; then
    [[ -n "$line" ]] && xdotool type --delay 30 -- "$line"
    xdotool key Return
    return
  fi
  for ((i = 0; i < ${#line}; i++)); do
    char=${line:i:1}
    case $char in
      [a-z0-9]) key=$char ;;
      [A-Z]) key=shift-${char,} ;;
      ' ') key=spc ;;
      :) key=shift-semicolon ;;
      \\) key=backslash ;;
    esac
    monitor "sendkey $key"
    sleep 0.05
  done
  monitor "sendkey ret"
}

# The typed lines of the Maple Hill run (scripted/maple_hill.hpp).
answers=("Test User" "Maple Hill" "maple" "secret" 'c:\qwk' 'c:\rep' 'c:\qmodem' "5551234"
  "19200" "10" "t" "z")

# An X terminal with the program in it, on the display.
start_x() {
  local waited=0
  local -a argv
  eval "argv=($command)"
  "${argv[@]}" sh "$work/inside.sh" "$dir" "$binary" >"$work/$name.log" 2>&1 </dev/null &
  pid=$!
  window=
  while [[ -z "$window" ]] && ((waited < 100)) && kill -0 "$pid" 2>/dev/null; do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1) || true
    sleep 0.2
    waited=$((waited + 1))
  done
  if [[ -z "$window" ]]; then
    note "did not start: $(tail -3 "$work/$name.log" | tr '\n' ' ')"
    kill "$pid" 2>/dev/null || true
    return 2
  fi
  xdotool windowfocus --sync "$window" mousemove --window "$window" 5 5 2>/dev/null || true
}

# The run ends, and the terminal closes with it: the exit code and the
# script are in the program's folder.
finish_x() {
  local waited=0
  while kill -0 "$pid" 2>/dev/null && ((waited < 50)); do
    sleep 0.2
    waited=$((waited + 1))
  done
  kill "$pid" 2>/dev/null || true
}

# The Linux console: tty1 of the tests' own VM (tests/support/vm/run
# --console: Debian's kernel in QEMU, the program on the text console with
# TERM=linux), typed at and read back through QEMU's monitor
# (tests/support/vm/monitor). The program runs in a folder of the VM's own;
# its exit code and the script come back in the terminal's folder, which the
# VM may write to.
monitor() {
  local answer
  kill -0 "$pid" 2>/dev/null || return 1
  answer=$("$top/tests/support/vm/monitor" "$work/vm/monitor" "$1") || return 1
  [[ -z $answer ]] || { seen "the monitor, to $1: $answer"; return 1; }
}

start_console() {
  local waited=0
  mkdir -p "$work/vm"
  rm -f "$work/vm/monitor"
  (cd "$dir" && CALLWRIGHT_VM_KERNEL=$kernel exec "$top/tests/support/vm/run" --keep "$top" \
    --keep "$top/build" --writable "$dir" --console "$work/vm/monitor" --timeout 300 -- \
    bash -c ': >"$1/started"; cd "$(mktemp -d)" || exit 1; "$2"; echo $? >"$1/exit"
      [[ ! -e WILDCAT.SCR ]] || cp WILDCAT.SCR "$1/"' sh "$dir" "$binary") \
    >"$work/vm/run.log" 2>&1 </dev/null &
  pid=$!
  while [[ ! -e $dir/started ]] && ((waited < 300)) && kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if [[ -e $dir/started ]]; then
    seen "started in $((waited / 10)) s"
    return 0
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  note "did not start: $(tail -3 "$work/vm/run.log" | tr '\n' ' ')"
  return 2
}

# The run ends, and the VM is off: the exit code and the script are in the
# terminal's folder.
finish_console() {
  local waited=0
  while kill -0 "$pid" 2>/dev/null && ((waited < 100)); do
    sleep 0.2
    waited=$((waited + 1))
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

# The whole Maple Hill run, each wait's screen held against the core's.
run_terminal() {
  local question ok=1 out waited key
  dir="$work/$name"
  mkdir -p "$dir"
  "start_$kind" || return $?
  reach 0 || ok=0
  if ((ok)); then
    frames
    out=$("$pixels" "${check[@]}" cue 0 "$work"/blink-*.ppm) && seen "$out" ||
      { note "$out"; keep_frame cue; ok=0; }
  fi
  ((ok)) && type_line ""
  for question in 1 2 3 4 5 6 7 8 9 10 11 12; do
    ((ok)) || break
    reach "$question" || { ok=0; break; }
    # The PC's cursor, at the first question and at the masked one.
    if ((question == 1 || question == 4)); then
      frames
      out=$("$pixels" "${check[@]}" cursor "$question" "$work"/blink-*.ppm) && seen "$out" ||
        { note "question $question: $out"; keep_frame "question-$question"; ok=0; }
    fi
    # The console's F1-F5 (ESC [ [ A to E) are keys the line ignores,
    # never letters in the answer.
    if [[ $kind == console ]] && ((question == 1)); then
      for key in f1 f2 f3 f4 f5; do
        monitor "sendkey $key"
        sleep 0.05
      done
    fi
    type_line "${answers[question - 1]}"
  done
  ((ok)) && reach 13 && type_line "" || ok=0
  ((ok)) && reach 14 && type_line "" || ok=0
  # The run is over: its last screen stays, and the terminal has its own
  # cursor again.
  if ((ok)) && [[ $kind == x ]]; then
    for ((waited = 0; waited < 50; waited++)); do
      [[ -s "$dir/exit" ]] && break
      sleep 0.2
    done
    reach 15 || ok=0
    if ((ok)); then
      frames
      if out=$("$pixels" "${check[@]}" own-cursor 15 "$work"/blink-*.ppm); then
        [[ $end_cursor == block ]] || { note "the end: $out"; keep_frame end; ok=0; }
      elif [[ $end_cursor != none || $out != *"steady, not a block" ]]; then
        note "the end: $out"
        keep_frame end
        ok=0
      fi
      ((ok)) && seen "$out"
    fi
  fi
  "finish_$kind"
  if ((ok)); then
    if [[ "$(cat "$dir/exit" 2>/dev/null)" != 0 ]]; then
      note "the run ended with exit code $(cat "$dir/exit" 2>/dev/null || echo '(none)')"
      ok=0
    else
      out=$("$pixels" "${check[@]}" script "$dir/WILDCAT.SCR") && seen "$out" || { note "$out"; ok=0; }
    fi
  fi
  ((ok))
}

while IFS='|' read -r name palette cue end_cursor command; do
  [[ -n "${TERMINALS:-}" && " $TERMINALS " != *" $name "* ]] && continue
  kind=x
  check=("${facts[@]}" --palette "$palette" --cue "$cue")
  if [[ $name == linux-console ]]; then
    kind=console
    check=("${console_facts[@]}" --palette "$palette" --cue "$cue" --cursor-in-its-cell)
  fi
  started=$SECONDS
  status=0
  run_terminal || status=$?
  case $status in
    0) results+=("$(printf '%-15s ok   (%ss)' "$name" $((SECONDS - started)))") ;;
    2)
      if [[ "${CALLWRIGHT_REQUIRE_ALL:-}" == 1 ]]; then
        results+=("$(printf '%-15s FAILED: it did not start' "$name")")
        failed=1
      else
        results+=("$(printf '%-15s SKIPPED: it did not start here' "$name")")
      fi
      ;;
    *)
      results+=("$(printf '%-15s FAILED (pictures in %s)' "$name" "$kept")")
      failed=1
      ;;
  esac
done <<<"$terminals"

printf '%s\n' "${results[@]}"
exit $failed
