#!/bin/bash
# End-to-end run of the program under a private Xvfb, once without a window manager and once under
# openbox: open a photo folder, change look and frame, save through the (Japanese) save dialog, run a
# slideshow, enter full screen (the presentation in front of the hidden window) and leave it with
# Escape, at each window size the window back exactly where it was, zoom, exit; then start again,
# find the window where it was, save a 4:3 photo in crop mode at 800 x 480 with a memo, which must
# show on the saved picture's bottom edge, and step pictures with Down whatever control has the
# focus; a third start ends with Alt+F4, which must store the settings as Exit does.
# Usage: run_e2e.sh PROGRAM PHOTO_FOLDER OUTPUT_FOLDER   (exit 77 = skipped: no Xvfb or xdotool)
# The openbox pass is skipped (with a note) where openbox is not installed.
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
mkdir -p "$out"
all_log=$out/log.txt
: >"$all_log"
wm=
log=$all_log
here=$out
fail() {
  echo "FAIL${wm:+ ($wm)}: $*" | tee -a "$log" "$all_log"
  # What the program and the X server printed, to tell why.
  for f in "$here/program.txt" "$here/xvfb.txt" "$here/wm.txt"; do
    if [ -s "$f" ]; then
      echo "--- last lines of $(basename "$f"):"
      tail -n 40 "$f"
    fi
  done
  exit 1
}
note() { echo "${wm:+[$wm] }$*" | tee -a "$log"; [ "$log" = "$all_log" ] || echo "${wm:+[$wm] }$*" >>"$all_log"; }
# Waits until a command succeeds, trying it every 0.2 s for at most SECONDS_ALLOWED seconds of
# the clock: every wait of this script is for a condition, and the limits are generous, since
# on a busy machine an 8 MP photo can take many times as long as on an idle one.
wait_until() {
  local allowed=$1 deadline
  shift
  deadline=$((SECONDS + allowed))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

xvfb_pid=
app_pid=
wm_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

# Under the sanitizer build, leaks inside system libraries do not count as the program's.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Starts a private X server. Xvfb chooses a display that is really free (it tries to bind each,
# so a display whose socket lives only in the abstract namespace of another server is skipped)
# and writes its number. -noreset: without it the server resets when its last client leaves, and
# a client connecting during that reset (the program, right after the readiness probe) is turned
# away. A white root window, so that the full-screen presentation (on black) stands out.
start_x() {
  local display_file=$here/display.txt display=
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -wr 3>"$display_file" \
    >>"$here/xvfb.txt" 2>&1 &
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

stop_x() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  wm_pid=
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

# Starts openbox on the private server and waits until it manages the screen.
start_wm() {
  openbox --sm-disable >>"$here/wm.txt" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended at start-up"
    sleep 0.1
  done
  fail "openbox did not take the screen"
}

# Starts the program and waits for its main window. Returns 2 when the program could not reach
# the X server at all (a fault of the test machine, not of the program), 1 when it ended.
start_program() {
  XDG_CONFIG_HOME=$here/config VELLORA_NO_SPLASH=1 VELLORA_TEST_TIMER_SCALE=0.2 QT_QPA_PLATFORM=xcb \
    "$program" --no-splash "$photos" >>"$here/program.txt" 2>&1 &
  app_pid=$!
  window=
  local deadline=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$deadline" ]; do
    window=$(xdotool search --onlyvisible --name '^ Vellora' 2>/dev/null | head -1)
    [ -n "$window" ] && return 0
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid"
      note "the program ended at start-up with status $?"
      app_pid=
      grep -q 'could not connect to display' "$here/program.txt" && return 2
      return 1
    fi
    sleep 0.1
  done
  return 0
}

# Starts X (and the window manager) and the program, trying a new server when the first one
# turned the program away.
start_all() {
  local started=1
  for attempt in 1 2 3; do
    start_x
    note "display: $DISPLAY"
    [ -n "$wm" ] && start_wm
    start_program
    started=$?
    [ $started = 0 ] && break
    [ $started = 1 ] && fail "the program ended at start-up"
    stop_x
  done
  if [ $started = 2 ]; then
    tail -n 20 "$here/program.txt"
    echo "SKIP: the program could not connect to any private X server"
    exit 77
  fi
  [ -n "$window" ] || fail "no main window"
}

# Waits until the main window's title matches a pattern; prints the title.
title_of() { xdotool getwindowname "$window" 2>/dev/null; }
wait_title() {
  local pattern=$1 deadline=$((SECONDS + $2)) t
  while :; do
    t=$(title_of)
    if [[ "$t" =~ $pattern ]]; then
      echo "$t"
      return 0
    fi
    [ "$SECONDS" -ge "$deadline" ] && break
    sleep 0.1
  done
  echo "$t"
  return 1
}
# Gives a window the keyboard: a window manager is asked to activate it, else the focus is set.
focus() {
  if [ -n "$wm" ]; then
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null
  else
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null
  fi
}
# The main window's client geometry (X, Y, WIDTH, HEIGHT) and its outer size with the frame
# (OUTER_W, OUTER_H) the window manager put around it.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local extents
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  local l=0 r=0 t=0 b=0
  [ -n "$extents" ] && IFS=, read -r l r t b <<<"$extents"
  OUTER_W=$((WIDTH + l + r))
  OUTER_H=$((HEIGHT + t + b))
}
shot() { im import -window root "$here/$1.png"; }
# Whether two screenshots have the same pixels in a region.
same_region() {
  local largest
  largest=$(im convert "$here/$1.png" "$here/$2.png" -crop "$3" +repage -compose difference -composite \
    -format '%[fx:maxima]' info: 2>/dev/null)
  [ "$largest" = 0 ]
}
# Takes screenshot $1 until its region $2 shows a picture (it varies), differs from screenshot
# $3 (when given) and has stayed the same over three shots half a second apart: the rendering
# has finished and been shown. False when that does not come within $4 seconds.
settled_shot() {
  local name=$1 region=$2 unlike=$3 deadline=$((SECONDS + $4)) steady=0
  shot "$name"
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.5
    cp "$here/$name.png" "$here/$name-previous.png"
    shot "$name"
    if same_region "$name" "$name-previous" "$region" && greater "$(spread "$name" "$region")" 0.03 &&
      { [ -z "$unlike" ] || ! same_region "$name" "$unlike" "$region"; }; then
      steady=$((steady + 1))
      [ $steady -ge 2 ] && return 0
    else
      steady=0
    fi
  done
  return 1
}
# The window that has the keyboard focus is $1.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# Gives window $1 the keyboard and waits until it has it.
take_focus() {
  focus "$1"
  wait_until 30 has_focus "$1" || { focus "$1"; wait_until 30 has_focus "$1"; }
}
# Standard deviation (0-1) of a region of a screenshot: a photo varies, an empty panel does not.
spread() { im convert "$here/$1.png" -crop "$2" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:; }
# Mean (0-1) of a region.
mean() { im convert "$here/$1.png" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:; }
greater() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# Ends the program through Ctrl+Q and checks it stored its settings.
exit_program() {
  focus "$window"
  xdotool key --clearmodifiers ctrl+q
  wait_until 120 eval '! kill -0 "$app_pid" 2>/dev/null' || fail "the program did not end on Ctrl+Q"
  wait "$app_pid"
  local status=$?
  app_pid=
  [ "$status" = 0 ] || fail "the program ended with status $status"
}
ini_value() { sed -n "s/^$1=//p" "$here/config/Tamberlyn/Vellora.ini" | head -1; }
# Waits for a window of the program other than the main window; prints it.
wait_dialog() {
  local dialog= deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    dialog=$(xdotool search --onlyvisible --class 'vellora' 2>/dev/null | while read -r w; do
      [ "$w" != "$window" ] && echo "$w"
    done | tail -1)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  echo "$dialog"
}
# Whether window $1 is no longer on the screen.
window_gone() { ! xdotool search --onlyvisible --class 'vellora' 2>/dev/null | grep -qx "$1"; }
# Saves through the save dialog under a full path typed without extension; checks the dialog
# speaks Japanese. $1 = name of the screenshot of the dialog.
save_as() {
  local target=$1 shotname=$2 keys=${3:-ctrl+s} dialog dtitle
  focus "$window"
  xdotool key --clearmodifiers "$keys"
  dialog=$(wait_dialog)
  [ -n "$dialog" ] || fail "the save dialog did not open"
  dtitle=$(xdotool getwindowname "$dialog" 2>/dev/null)
  note "save dialog: '$dtitle'"
  # Qt's own dialog in the program's language: a Japanese title, not "Save As".
  printf '%s' "$dtitle" | LC_ALL=C grep -q '[^ -~]' || fail "the save dialog is not in Japanese: '$dtitle'"
  shot "$shotname"
  # An accepted dialog closes at once, before the picture is written. When it is still open, the
  # Return went to the name field's completion list, which the file system model fills while the
  # name is typed: the name is typed again.
  local attempt
  for attempt in 1 2 3; do
    take_focus "$dialog" || fail "the save dialog did not take the keyboard"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$target"
    xdotool key Return
    wait_until 30 window_gone "$dialog" && break
    note "the save dialog is still open after Return (attempt $attempt)"
  done
  window_gone "$dialog" || fail "the save dialog stayed open"
  wait_until 120 test -s "$target.jpg" || fail "no saved file at $target.jpg"
}

# One pass over the program: $1 = "" (no window manager) or "openbox".
scenario() {
  wm=$1
  here=$out/${wm:-plain}
  mkdir -p "$here/config/Tamberlyn" "$here/saved"
  log=$here/log.txt
  : >"$log"
  # Display on: the preview's transparent frame parts show Color (black), as the saved file has them.
  printf '[1.0]\nDisplay=1\nColor=0\n' >"$here/config/Tamberlyn/Vellora.ini"
  start_all

  title=$(wait_title '\(1/[0-9]+\)$' 120) || { shot 0-no-picture; fail "no picture shown: title '$title'"; }
  first=$(ls "$photos" | LC_ALL=C sort -f | head -1)
  count=$(ls "$photos" | wc -l)
  [[ "$title" =~ ^\ Vellora\ :\ /.*/${first//./\\.}\ \(1/${count}\)$ ]] || fail "title '$title' is not ' Vellora : <folder>/$first (1/$count)'"
  note "title: $title"
  take_focus "$window" || fail "the main window did not take the keyboard"

  geometry
  start_geometry="${WIDTH}x${HEIGHT}+$X+$Y"
  note "window: ${WIDTH}x${HEIGHT} at $X,$Y, outer ${OUTER_W}x${OUTER_H}"
  [ "${OUTER_W}x${OUTER_H}" = "980x736" ] || fail "the first window is ${OUTER_W}x${OUTER_H} outside, not 980x736"
  # The preview area: the middle of the window, a little below the centre (menu and tab bar above).
  cx=$((X + WIDTH / 2))
  cy=$((Y + HEIGHT / 2 + 10))
  centre="200x150+$((cx - 100))+$((cy - 75))"
  settled_shot 1-photo "$centre" "" 120
  s=$(spread 1-photo "$centre")
  note "preview spread (look 0): $s"
  greater "$s" 0.03 || fail "the preview area is empty"

  # Oil look (Ctrl+3) and frame 4 ("[" wraps from 0).
  xdotool key --clearmodifiers ctrl+3
  xdotool key --clearmodifiers bracketleft
  settled_shot 2-look-frame "$centre" 1-photo 120 || fail "the preview did not settle on the new look"
  s=$(spread 2-look-frame "$centre")
  note "preview spread (oil, frame 4): $s"
  greater "$s" 0.03 || fail "the preview is empty after the look change"

  # Save: the first save opens the dialog; type a full path without extension and press Enter.
  save_as "$here/saved/picture" 3-save-dialog
  saved=$here/saved/picture.jpg
  size=$(im identify -format '%wx%h' "$saved")
  note "saved: $saved $size"
  [ "$size" = "640x480" ] || fail "saved picture is $size, not 640x480"

  # The saved picture shows what the preview showed: search its picture part (fit mode: the middle
  # of the 640 x 480 frame) in the screenshots, at an eighth of the size, and compare the best
  # matches with the oil-and-frame preview and with the plain one.
  match() {
    im convert "$here/$1.png" -resize 12.5% "$here/small-$1.png"
    im compare -metric RMSE -subimage-search "$here/small-$1.png" "$here/saved-small.png" null: 2>&1 |
      sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p' | head -1
  }
  im convert "$saved" -gravity center -crop 520x470+0+0 +repage -resize 12.5% "$here/saved-small.png"
  framed=$(match 2-look-frame)
  plain=$(match 1-photo)
  note "saved vs preview (oil, frame 4): $framed; saved vs plain preview: $plain"
  [ -n "$framed" ] || fail "no match of the saved picture on screen"
  greater 0.12 "$framed" || fail "the saved picture does not look like the preview ($framed)"
  greater "$plain" "$framed" || fail "the saved picture matches the plain look better ($plain <= $framed)"

  # Slideshow: Ctrl+I opens the dialog, Enter starts it (interval 10 s, scaled to 2 s here).
  take_focus "$window" || fail "the main window did not take the keyboard"
  xdotool key --clearmodifiers ctrl+i
  dialog=$(wait_dialog)
  [ -n "$dialog" ] || fail "the slideshow dialog did not open"
  take_focus "$dialog" || fail "the slideshow dialog did not take the keyboard"
  xdotool key Return
  wait_until 60 window_gone "$dialog" || fail "the slideshow dialog stayed open"
  shot 4-slideshow-start
  t=$(wait_title '\(2/[0-9]+\)$' 120) || fail "the first slideshow tick did not come: '$t'"
  note "tick 1: $t"
  t=$(wait_title '\(3/[0-9]+\)$' 120) || fail "the second slideshow tick did not come: '$t'"
  note "tick 2: $t"
  shot 5-slideshow
  # Without a window manager the focus went with the closed dialog; give it back.
  take_focus "$window" || fail "the main window did not take the keyboard back"
  xdotool key --clearmodifiers ctrl+i  # stops it, once the step under way has ended
  # Stopped when the title stays the same for 4.5 s (a step takes about 3 s, the period is 2 s;
  # on a busy machine the step under way can take several times that, so the title may still
  # change once or twice first).
  stopped=
  t=$(title_of)
  since=$SECONDS
  deadline=$((SECONDS + 180))
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
    if [ "$(title_of)" = "$t" ]; then
      [ $((SECONDS - since)) -ge 5 ] && { stopped=1; break; }
    else
      t=$(title_of)
      since=$SECONDS
    fi
  done
  [ -n "$stopped" ] || fail "the slideshow did not stop"
  note "stopped at: $t"
  shot 6-slideshow-stopped

  # Full screen: Space enters, Escape leaves.
  geometry
  before="${WIDTH}x${HEIGHT}+$X+$Y"
  take_focus "$window" || fail "the main window did not take the keyboard"
  xdotool key space
  # The presentation covers the whole screen and nothing covers it: the corners beyond the moved
  # window show Color (black) or the picture, never the white root window or the window's face.
  presented() {
    shot 7-fullscreen
    greater 0.05 "$(mean 7-fullscreen "40x40+984+728")" && greater "$(spread 7-fullscreen "300x200+362+284")" 0.03 &&
      [ "$(xdotool search --onlyvisible --name '^ Vellora' 2>/dev/null | wc -l)" = 0 ]
  }
  wait_until 120 presented
  corner=$(mean 7-fullscreen "40x40+984+728")
  s=$(spread 7-fullscreen "300x200+362+284")
  note "full screen: corner mean $corner, centre spread $s"
  greater 0.05 "$corner" || fail "no full-screen presentation (corner mean $corner)"
  greater "$s" 0.03 || fail "the full-screen presentation shows no picture"
  # The window behind is hidden (by any of its native windows, which a window manager may have
  # made anew): no window titled as the main window is on the screen.
  visible=$(xdotool search --onlyvisible --name '^ Vellora' 2>/dev/null | wc -l)
  [ "$visible" = 0 ] || fail "the main window is shown over the presentation"
  xdotool key Escape
  # Back when the main window is on the screen again where it was, and the root shows white.
  windowed() {
    window=$(xdotool search --onlyvisible --name '^ Vellora' 2>/dev/null | head -1)
    [ -n "$window" ] || return 1
    geometry
    [ "${WIDTH}x${HEIGHT}+$X+$Y" = "$before" ] || return 1
    shot 8-windowed
    greater "$(mean 8-windowed "40x40+984+728")" 0.5
  }
  wait_until 120 windowed
  corner=$(mean 8-windowed "40x40+984+728")
  [ -n "$window" ] || fail "no main window after full screen (Escape did not leave it)"
  geometry
  after="${WIDTH}x${HEIGHT}+$X+$Y"
  note "after full screen: corner mean $corner, window $after (before $before)"
  greater "$corner" 0.5 || fail "the full-screen presentation did not end"
  [ "$after" = "$before" ] || fail "the window did not return to $before"

  # Zoom out two steps and back: 800 x 568, 640 x 448, then 980 x 736 again (outer sizes), the
  # program still running. At each smaller size full screen first makes the window 980 x 736; a
  # trip there and back must leave it exactly where and as large as it was, every time.
  outer_is() { geometry && [ "${OUTER_W}x${OUTER_H}" = "$1" ]; }
  take_focus "$window" || fail "the main window did not take the keyboard"
  xdotool key --clearmodifiers ctrl+minus
  wait_until 60 outer_is 800x568
  geometry
  note "zoomed out: ${OUTER_W}x${OUTER_H} outside"
  shot 9-zoomed-out
  [ "${OUTER_W}x${OUTER_H}" = "800x568" ] || fail "zoom out gave ${OUTER_W}x${OUTER_H}"
  full_screen_trips 9-trip-800
  take_focus "$window" || fail "the main window did not take the keyboard"
  xdotool key --clearmodifiers ctrl+minus
  wait_until 60 outer_is 640x448
  geometry
  [ "${OUTER_W}x${OUTER_H}" = "640x448" ] || fail "the second zoom out gave ${OUTER_W}x${OUTER_H}"
  full_screen_trips 9-trip-640
  take_focus "$window" || fail "the main window did not take the keyboard"
  xdotool key --clearmodifiers ctrl+equal
  wait_until 60 outer_is 800x568
  take_focus "$window" || fail "the main window did not take the keyboard"
  xdotool key --clearmodifiers ctrl+equal
  wait_until 60 outer_is 980x736
  geometry
  [ "${OUTER_W}x${OUTER_H}" = "980x736" ] || fail "zoom in gave ${OUTER_W}x${OUTER_H}"

  # Exit through Ctrl+Q stores the settings (frame 4) and the window's outer rectangle.
  exit_program
  grep -q '^Border=4' "$here/config/Tamberlyn/Vellora.ini" || fail "the settings were not stored on exit"
  wh=$(ini_value WH)
  xy=$(ini_value XY)
  note "stored: WH=$wh XY=$xy"
  [ "$wh" = $((980 * 65536 + 736)) ] || fail "the stored size $wh is not 980 x 736"

  # Started again, the window comes back exactly where and as large as it was.
  between_starts
  # On the same server (and under the same window manager, whose frame the rectangle includes).
  start_program || fail "the program did not start again"
  [ -n "$window" ] || fail "no main window at the second start"
  t=$(wait_title '\(1/[0-9]+\)$' 120) || { shot 10-second-start; fail "no picture shown at the second start: title '$t'"; }
  # Where a window manager places the window after mapping it, it may move once more.
  placed() { geometry && [ "${WIDTH}x${HEIGHT}+$X+$Y" = "$start_geometry" ]; }
  wait_until 30 placed
  geometry
  note "second start: ${WIDTH}x${HEIGHT}+$X+$Y (first ${start_geometry})"
  shot 10-second-start
  [ "${WIDTH}x${HEIGHT}+$X+$Y" = "$start_geometry" ] || fail "the window moved or grew: ${WIDTH}x${HEIGHT}+$X+$Y after $start_geometry"
  second_start_checks
  exit_program
  [ "$(ini_value WH)" = "$wh" ] || fail "the stored size changed from $wh to $(ini_value WH)"
  [ "$(ini_value XY)" = "$xy" ] || fail "the stored position changed from $xy to $(ini_value XY)"
  alt_f4_keeps_the_settings
  stop_x
  note "PASS"
}

# Two trips to full screen and back (Space, then Escape) leave the window's client rectangle as it
# was. $1 = name of the screenshot after the last trip.
full_screen_trips() {
  local before after
  main_hidden() { [ -z "$(xdotool search --onlyvisible --name '^ Vellora' 2>/dev/null)" ]; }
  main_shown() { window=$(xdotool search --onlyvisible --name '^ Vellora' 2>/dev/null | head -1); [ -n "$window" ]; }
  # The zoom step's animation and centring are over: the window is shown and stays put.
  settled() {
    main_shown || return 1
    geometry
    local g="${WIDTH}x${HEIGHT}+$X+$Y"
    sleep 0.5
    geometry
    [ "${WIDTH}x${HEIGHT}+$X+$Y" = "$g" ]
  }
  wait_until 60 settled || fail "the window did not settle after the zoom step"
  geometry
  before="${WIDTH}x${HEIGHT}+$X+$Y"
  for trip in 1 2; do
    take_focus "$window" || fail "the main window did not take the keyboard"
    xdotool key space
    # Escape only once the window has given way to the presentation: in the window it would end
    # the program.
    wait_until 120 main_hidden || fail "Space did not enter full screen (trip $trip)"
    # The presentation is then the program's one window on the screen; Escape goes to it.
    presentation=$(xdotool search --onlyvisible --class 'vellora' 2>/dev/null | head -1)
    [ -n "$presentation" ] && { has_focus "$presentation" || take_focus "$presentation"; }
    xdotool key Escape
    wait_until 120 main_shown || fail "no main window after full screen trip $trip"
    back() { geometry && [ "${WIDTH}x${HEIGHT}+$X+$Y" = "$before" ]; }
    wait_until 30 back
    geometry
    after="${WIDTH}x${HEIGHT}+$X+$Y"
    [ "$after" = "$before" ] || fail "full screen trip $trip moved the window from $before to $after"
  done
  shot "$1"
  note "two full screen trips at ${OUTER_W}x${OUTER_H}: the window stays at $after"
}

# Between the two starts: crop mode with the 800 x 480 frame and no frame mask, and a white memo.
between_starts() {
  local ini=$here/config/Tamberlyn/Vellora.ini
  sed -i -e '/^Clip=/d' -e '/^Width=/d' -e '/^Height=/d' -e '/^Memo/d' -e '/^Border=/d' "$ini"
  sed -i 's/^\[1.0\]$/[1.0]\nClip=1\nWidth=800\nHeight=480\nBorder=0\nMemoString=Vellora memo 2026\nMemoColor=16777215/' "$ini"
}
# RMSE (0-1) between the crop-mode pictures without and with the memo in a region.
band_difference() {
  im convert "$here/saved/crop-plain.jpg" -crop "$1" +repage "$here/band-a.png"
  im convert "$here/saved/crop-memo.jpg" -crop "$1" +repage "$here/band-b.png"
  im compare -metric RMSE "$here/band-a.png" "$here/band-b.png" null: 2>&1 | sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p'
}
# At the second start: the memo of a 4:3 photo saved in crop mode is in the saved picture, on
# its bottom edge, although the crop cuts the photo's own bottom away.
second_start_checks() {
  take_focus "$window" || fail "the main window did not take the keyboard"
  xdotool key Down  # flower.jpg, 480 x 360
  wait_title 'flower\.jpg \(2/[0-9]+\)$' 120 >/dev/null || fail "the 4:3 photo was not shown"
  save_as "$here/saved/crop-plain" 11-crop-save ctrl+s
  focus "$window"
  xdotool key --clearmodifiers ctrl+m
  dialog=$(wait_dialog)
  [ -n "$dialog" ] || fail "the memo dialog did not open"
  take_focus "$dialog" || fail "the memo dialog did not take the keyboard"
  xdotool key space  # the show box has the focus
  shot 12-memo-dialog
  xdotool key Return
  wait_until 60 window_gone "$dialog" || fail "the memo dialog stayed open"
  shot 13-memo-preview
  save_as "$here/saved/crop-memo" 14-memo-save ctrl+shift+s
  local size bottom top
  size=$(im identify -format '%wx%h' "$here/saved/crop-memo.jpg")
  [ "$size" = "800x480" ] || fail "the crop-mode picture is $size, not 800x480"
  bottom=$(band_difference 800x70+0+410)
  top=$(band_difference 800x300+0+0)
  note "memo in the crop-mode save: bottom band differs by $bottom, the rest by $top"
  greater "$bottom" 0.02 || fail "no memo in the crop-mode picture (bottom band differs by $bottom)"
  greater 0.01 "$top" || fail "the crop-mode picture changed beyond its memo ($top)"
  arrows_step_pictures_whatever_has_the_focus
}

# Tab moves the focus through every control of the window (the tab bar, the buttons, the frame
# slider); wherever it is, Down steps to the next picture: the accelerator table comes first.
arrows_step_pictures_whatever_has_the_focus() {
  local t
  title_changed() { [ "$(title_of)" != "$t" ]; }
  for i in $(seq 10); do
    take_focus "$window" || fail "the main window did not take the keyboard"
    t=$(title_of)
    # The two keys are handled in order: Down goes to whatever Tab gave the focus.
    xdotool key Tab Down
    wait_until 60 title_changed || fail "Down after $i presses of Tab did not step to the next picture ('$t')"
  done
  shot 15-focus-and-arrows
  note "Down stepped the pictures after each of 10 presses of Tab"
}

# A third start ends with Alt+F4 (the window manager's close, or the window's own without one):
# the frame chosen in that session is stored all the same.
alt_f4_keeps_the_settings() {
  start_program || fail "the program did not start a third time"
  [ -n "$window" ] || fail "no main window at the third start"
  wait_title '\(1/[0-9]+\)$' 60 >/dev/null || fail "no picture shown at the third start"
  take_focus "$window" || fail "the main window did not take the keyboard"
  # In order: the frame changes before the window closes.
  xdotool key --clearmodifiers bracketleft alt+F4  # frame 0 -> 4
  wait_until 120 eval '! kill -0 "$app_pid" 2>/dev/null' || fail "the program did not end on Alt+F4"
  wait "$app_pid"
  app_pid=
  [ "$(ini_value Border)" = 4 ] || fail "the frame chosen before Alt+F4 was not stored (Border=$(ini_value Border))"
  note "Alt+F4 stored the settings (Border=4)"
}

scenario ""
if command -v openbox >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1; then
  scenario openbox
else
  wm=
  log=$all_log
  note "openbox pass skipped: openbox or xprop is not installed"
fi
wm=
log=$all_log
note "PASS"
exit 0
