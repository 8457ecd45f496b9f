#!/bin/bash
# End-to-end run of the program under a private Xvfb: open a photo folder, change look and frame,
# save through the save dialog, run a slideshow, enter and leave full screen, exit.
# Usage: run_e2e.sh PROGRAM PHOTO_FOLDER OUTPUT_FOLDER   (exit 77 = skipped: no Xvfb or xdotool)
set -u

program=$1
photos=$2
out=$3
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
# The real ImageMagick tools, not any wrapper earlier in the PATH.
im() { local tool=$1; shift; if [ -x "/usr/bin/$tool" ]; then "/usr/bin/$tool" "$@"; else "$tool" "$@"; fi; }

rm -rf "$out"
mkdir -p "$out/config/Tamberlyn" "$out/saved"
log=$out/log.txt
: >"$log"
fail() {
  echo "FAIL: $*" | tee -a "$log"
  # What the program and the X server printed, to tell why.
  for f in "$out/program.txt" "$out/xvfb.txt"; do
    if [ -s "$f" ]; then
      echo "--- last lines of $(basename "$f"):"
      tail -n 40 "$f"
    fi
  done
  exit 1
}
note() { echo "$*" | tee -a "$log"; }

xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

# Display on: the preview's transparent frame parts show Color (black), as the saved file has them.
printf '[1.0]\nDisplay=1\nColor=0\n' >"$out/config/Tamberlyn/Vellora.ini"
# Under the sanitizer build, leaks inside system libraries do not count as the program's.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Starts a private X server. Xvfb chooses a display that is really free (it tries to bind each,
# so a display whose socket lives only in the abstract namespace of another server is skipped)
# and writes its number. -noreset: without it the server resets when its last client leaves, and
# a client connecting during that reset (the program, right after the readiness probe) is turned
# away. A white root window, so that the full-screen presentation (on black) stands out.
start_x() {
  local display_file=$out/display.txt display=
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -wr 3>"$display_file" \
    >>"$out/xvfb.txt" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    display=$(tr -dc '0-9' <"$display_file" 2>/dev/null)
    [ -n "$display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended at start-up"
    sleep 0.1
  done
  [ -n "$display" ] || fail "Xvfb chose no display"
  export DISPLAY=:$display
  for _ in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "Xvfb did not start"
}

# Starts the program and waits for its main window. Returns 2 when the program could not reach
# the X server at all (a fault of the test machine, not of the program), 1 when it ended.
start_program() {
  XDG_CONFIG_HOME=$out/config VELLORA_NO_SPLASH=1 VELLORA_TEST_TIMER_SCALE=0.2 QT_QPA_PLATFORM=xcb \
    "$program" --no-splash "$photos" >>"$out/program.txt" 2>&1 &
  app_pid=$!
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --name '^ Vellora' 2>/dev/null | head -1)
    [ -n "$window" ] && return 0
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid"
      note "the program ended at start-up with status $?"
      app_pid=
      grep -q 'could not connect to display' "$out/program.txt" && return 2
      return 1
    fi
    sleep 0.1
  done
  return 0
}

# Waits until the main window's title matches a pattern; prints the title.
title_of() { xdotool getwindowname "$window" 2>/dev/null; }
wait_title() {
  local pattern=$1 seconds=$2 t
  for _ in $(seq $((seconds * 10))); do
    t=$(title_of)
    if [[ "$t" =~ $pattern ]]; then
      echo "$t"
      return 0
    fi
    sleep 0.1
  done
  echo "$t"
  return 1
}
shot() { im import -window root "$out/$1.png"; }
# Standard deviation (0-1) of a region of a screenshot: a photo varies, an empty panel does not.
spread() { im convert "$out/$1.png" -crop "$2" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:; }
# Mean (0-1) of a region.
mean() { im convert "$out/$1.png" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:; }
greater() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

for attempt in 1 2 3; do
  start_x
  note "display: $DISPLAY"
  start_program
  started=$?
  [ $started = 0 ] && break
  [ $started = 1 ] && fail "the program ended at start-up"
  # The X server turned the program away: try once more on a new server.
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
done
if [ $started = 2 ]; then
  tail -n 20 "$out/program.txt"
  echo "SKIP: the program could not connect to any private X server"
  exit 77
fi
[ -n "$window" ] || fail "no main window"
title=$(wait_title '\(1/[0-9]+\)$' 30) || fail "no picture shown: title '$title'"
first=$(ls "$photos" | LC_ALL=C sort -f | head -1)
count=$(ls "$photos" | wc -l)
[[ "$title" =~ ^\ Vellora\ :\ /.*/${first//./\\.}\ \(1/${count}\)$ ]] || fail "title '$title' is not ' Vellora : <folder>/$first (1/$count)'"
note "title: $title"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 1

eval "$(xdotool getwindowgeometry --shell "$window")"
note "window: ${WIDTH}x${HEIGHT} at $X,$Y"
# The preview area: the middle of the window, a little below the centre (menu and tab bar above).
cx=$((X + WIDTH / 2))
cy=$((Y + HEIGHT / 2 + 10))
centre="200x150+$((cx - 100))+$((cy - 75))"
shot 1-photo
s=$(spread 1-photo "$centre")
note "preview spread (look 0): $s"
greater "$s" 0.03 || fail "the preview area is empty"

# Oil look (Ctrl+3) and frame 4 ("[" wraps from 0).
xdotool key --clearmodifiers ctrl+3
sleep 0.3
xdotool key --clearmodifiers bracketleft
sleep 4
shot 2-look-frame
s=$(spread 2-look-frame "$centre")
note "preview spread (oil, frame 4): $s"
greater "$s" 0.03 || fail "the preview is empty after the look change"

# Save: the first save opens the dialog; type a full path without extension and press Enter.
xdotool key --clearmodifiers ctrl+s
dialog=
for _ in $(seq 100); do
  dialog=$(xdotool search --onlyvisible --class 'vellora' 2>/dev/null | while read -r w; do
    [ "$w" != "$window" ] && echo "$w"
  done | tail -1)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "the save dialog did not open"
sleep 1
shot 3-save-dialog
xdotool windowfocus --sync "$dialog" 2>/dev/null
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$out/saved/picture"
sleep 0.3
xdotool key Return
saved=$out/saved/picture.jpg
for _ in $(seq 100); do
  [ -s "$saved" ] && break
  sleep 0.1
done
[ -s "$saved" ] || fail "no saved file at $saved"
size=$(im identify -format '%wx%h' "$saved")
note "saved: $saved $size"
[ "$size" = "640x480" ] || fail "saved picture is $size, not 640x480"
sleep 0.5

# The saved picture shows what the preview showed: search its picture part (fit mode: the middle
# of the 640 x 480 frame) in the screenshots, at an eighth of the size, and compare the best
# matches with the oil-and-frame preview and with the plain one.
match() {
  im convert "$out/$1.png" -resize 12.5% "$out/small-$1.png"
  im compare -metric RMSE -subimage-search "$out/small-$1.png" "$out/saved-small.png" null: 2>&1 |
    sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p' | head -1
}
pw=$(awk -v w="$(im identify -format '%w' "$saved")" 'BEGIN { print w }')
im convert "$saved" -gravity center -crop 520x470+0+0 +repage -resize 12.5% "$out/saved-small.png"
framed=$(match 2-look-frame)
plain=$(match 1-photo)
note "saved vs preview (oil, frame 4): $framed; saved vs plain preview: $plain (width $pw)"
[ -n "$framed" ] || fail "no match of the saved picture on screen"
greater 0.12 "$framed" || fail "the saved picture does not look like the preview ($framed)"
greater "$plain" "$framed" || fail "the saved picture matches the plain look better ($plain <= $framed)"

# Slideshow: Ctrl+I opens the dialog, Enter starts it (interval 10 s, scaled to 2 s here).
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --clearmodifiers ctrl+i
sleep 1.5
xdotool key Return
sleep 0.5
shot 4-slideshow-start
t=$(wait_title '\(2/[0-9]+\)$' 20) || fail "the first slideshow tick did not come: '$t'"
note "tick 1: $t"
t=$(wait_title '\(3/[0-9]+\)$' 20) || fail "the second slideshow tick did not come: '$t'"
note "tick 2: $t"
sleep 0.5
shot 5-slideshow
# Without a window manager the focus went with the closed dialog; give it back.
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --clearmodifiers ctrl+i  # stops it, once the step under way has ended
# Stopped when the title stays the same for 4.5 s (a step takes about 3 s, the period is 2 s).
stopped=
t=$(title_of)
same=0
for _ in $(seq 150); do
  sleep 0.1
  if [ "$(title_of)" = "$t" ]; then
    same=$((same + 1))
    [ $same -ge 45 ] && { stopped=1; break; }
  else
    t=$(title_of)
    same=0
  fi
done
[ -n "$stopped" ] || fail "the slideshow did not stop"
note "stopped at: $t"
shot 6-slideshow-stopped

# Full screen: Space enters, Space leaves.
eval "$(xdotool getwindowgeometry --shell "$window")"
before="${WIDTH}x${HEIGHT}+$X+$Y"
xdotool key space
sleep 2
shot 7-fullscreen
# The presentation covers the whole screen: the bottom-right corner, beyond the moved window,
# shows Color (black) rather than the white root window.
corner=$(mean 7-fullscreen "40x40+984+728")
s=$(spread 7-fullscreen "300x200+362+284")
note "full screen: corner mean $corner, centre spread $s"
greater 0.05 "$corner" || fail "no full-screen presentation (corner mean $corner)"
greater "$s" 0.03 || fail "the full-screen presentation shows no picture"
xdotool key space
sleep 2
shot 8-windowed
corner=$(mean 8-windowed "40x40+984+728")
# The window's native window may have been made anew for the topmost change: look it up again.
window=$(xdotool search --onlyvisible --name '^ Vellora' 2>/dev/null | head -1)
[ -n "$window" ] || fail "no main window after full screen"
eval "$(xdotool getwindowgeometry --shell "$window")"
after="${WIDTH}x${HEIGHT}+$X+$Y"
note "after full screen: corner mean $corner, window $after (before $before)"
greater "$corner" 0.5 || fail "the full-screen presentation did not end"
[ "$after" = "$before" ] || fail "the window did not return to $before"

# Zoom out one step and back: 800 x 568, then 980 x 736 again, the program still running.
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --clearmodifiers ctrl+minus
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$window")"
note "zoomed out: ${WIDTH}x${HEIGHT}"
shot 9-zoomed-out
[ "${WIDTH}x${HEIGHT}" = "800x568" ] || fail "zoom out gave ${WIDTH}x${HEIGHT}"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --clearmodifiers ctrl+equal
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "${WIDTH}x${HEIGHT}" = "980x736" ] || fail "zoom in gave ${WIDTH}x${HEIGHT}"

# Exit through Ctrl+Q stores the settings (frame 4).
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on Ctrl+Q"
wait "$app_pid"
status=$?
app_pid=
[ "$status" = 0 ] || fail "the program ended with status $status"
grep -q '^Border=4' "$out/config/Tamberlyn/Vellora.ini" || fail "the settings were not stored on exit"
note "PASS"
exit 0
