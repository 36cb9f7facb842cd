#!/usr/bin/env bash
# The Windows program end to end under Wine, in its own virtual X display:
#   1. a fixture scene converts to the same model file and images as the native program makes;
#   2. a missing input shows a box captioned "SketchUp Import"; the window is closed while the box
#      is open, and the program still writes the header-only file once the box is dismissed;
#   3. the window's title, size and styles are checked from outside, at 96 DPI and, on this
#      1024 x 768 screen, at 144 and 192 (where it must fit);
#   4. with no model the Open dialog asks for one: Cancel ends the program, a model chosen converts;
#   5. several models dropped (a folder among them) convert one after another in one window, a line
#      under the bar saying which; a folder alone converts its models, an empty one is said;
#   6. a screenshot of the window is kept in the artefacts folder;
#   7. where the window cannot be made, the program ends with status 1.
# Usage: wine_end_to_end.sh EXE PROBE NATIVE_EXE FIXTURES ARTEFACTS
set -uo pipefail
exe=$1 probe=$2 native=$3 fixtures=$4 artefacts=$5

source "$(dirname "$0")/wine_session.sh"

dismiss() {  # dismiss BOX: presses Enter on the message box, as a user would
  xdotool windowactivate --sync "$1" key --clearmodifiers Return 2>/dev/null || xdotool key --window "$1" Return
}

# 1. Same bytes as the native program.
mkdir -p "$work/win" "$work/native"
for d in win native; do cp "$fixtures"/textured_cube.json "$fixtures"/*.png "$work/$d/"; done
bounded 120 wine "$exe" "$(windows_path "$work/win/textured_cube.json")" >/dev/null 2>&1
status=$?
check "fixture converts with exit status 0" test "$status" -eq 0
"$native" "$work/native/textured_cube.json"
check "model file equals the native one" cmp "$work/win/textured_cube.talt" "$work/native/textured_cube.talt"
check "texture equals the native one" cmp "$work/win/images/textured_cube0tex.jpg" "$work/native/images/textured_cube0tex.jpg"

# 2. A missing input: the box, then the header-only file. The box blocks the job, so closing the
#    window meanwhile shows that the program waits for the job to finish its file.
mkdir -p "$work/missing"
wine "$exe" "$(windows_path "$work/missing")\\House.json" >/dev/null 2>&1 &
job=$!
box=$(wait_window "SketchUp Import" "$(wall_bound 30)")
check "open failure shows a box captioned SketchUp Import" test -n "$box"
if [ -n "$box" ]; then
  import -window root "$artefacts/message-box.png" 2>/dev/null
  wine "$probe" close >/dev/null 2>&1
  sleep 2
  check "the window closes while the box is open" bash -c "! wine '$probe' >/dev/null 2>&1"
  check "closing the window early leaves the job running" kill -0 "$job"
  check "nothing written while the box is open" test ! -e "$work/missing/House.talt"
  dismiss "$box"
fi
timeout "$(wall_bound 60)" tail --pid="$job" -f /dev/null
wait "$job"
status=$?
check "exit status 1 after the open failure" test "$status" -eq 1
printf 'talmodel\0\0\0\0\0\0\0\0\2\0\0\0\0\0\0\0' > "$work/header.talt"
check "header-only model file written after the window closed" cmp "$work/missing/House.talt" "$work/header.talt"

# 3. The window's title, size and styles, checked from outside while the box of a missing input
#    keeps it open, at 96 DPI and, on this 1024 x 768 screen, at 144 and 192 (where it must fit).
#    One model shows no line under the bar.
probe_window() {  # probe_window FILE: the window's properties, one a line, into FILE
  wine "$exe" "$(windows_path "$work/missing")\\Absent.json" >/dev/null 2>&1 &
  local job=$! box
  box=$(wait_window "SketchUp Import" "$(wall_bound 30)")
  wine "$probe" 2>/dev/null | tr -d '\r' > "$1"
  [ -n "$box" ] && dismiss "$box"
  timeout "$(wall_bound 60)" tail --pid="$job" -f /dev/null
  wait "$job"
}
probe_window "$work/probe.txt"
cp "$work/probe.txt" "$artefacts/window-properties.txt"
for line in title=Importing client=782x49 resizable=0 maximizebox=0 minimizebox=0 closebox=1 centred=1 \
            inside_work_area=1 dpi=96 bar=progress bar_rect=12,12,758x23 bar_marquee=1 bar_first_in_tab_order=1 \
            label=none; do
  check "window: $line" grep -qx "$line" "$work/probe.txt"
done

# 3b. At 144 and 192 DPI the window is scaled, but no wider than the work area less a margin, and
#     centred on it (heights round as MulDiv does). The setting is the prefix's; 96 (none) is put back.
for dpi in 144 192; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  probe_window "$work/probe-$dpi.txt"
  cp "$work/probe-$dpi.txt" "$artefacts/window-properties-$dpi-dpi.txt"
  for line in dpi=$dpi work_area=1024x768 inside_work_area=1 centred=1 bar=progress; do
    check "window at $dpi DPI: $line" grep -qx "$line" "$work/probe-$dpi.txt"
  done
  check "window at $dpi DPI: as high as scaled ($(((49 * dpi + 48) / 96)) pixels)" \
    grep -qx "client=[0-9]*x$(((49 * dpi + 48) / 96))" "$work/probe-$dpi.txt"
  client_width=$(sed -n 's/^client=\([0-9]*\)x.*/\1/p' "$work/probe-$dpi.txt")
  bar_width=$(sed -n 's/^bar_rect=[0-9]*,[0-9]*,\([0-9]*\)x.*/\1/p' "$work/probe-$dpi.txt")
  check "window at $dpi DPI: the bar fills the client area but for its margins" \
    test "${client_width:-0}" -eq "$((${bar_width:-0} + 2 * (12 * dpi / 96)))"
done
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1

# 4. No model given (a double click on the program): the Open dialog asks for one, before any
#    progress window; Cancel ends the program with nothing written.
dialog_title="Choose the models to convert"
wine "$exe" >/dev/null 2>&1 &
job=$!
dialog=$(wait_window "$dialog_title" "$(wall_bound 30)")
check "with no model the Open dialog asks for one" test -n "$dialog"
check "no progress window while it asks" bash -c "! wine '$probe' >/dev/null 2>&1"
# With no window manager here the dialog is given the keyboard focus, not activated.
[ -n "$dialog" ] && xdotool windowfocus --sync "$dialog" key --clearmodifiers Escape 2>/dev/null
timeout "$(wall_bound 60)" tail --pid="$job" -f /dev/null
wait "$job"
status=$?
check "Cancel ends the program with status 0" test "$status" -eq 0

# 4b. The model named in the dialog is converted as one started with its path.
mkdir -p "$work/chosen"
cp "$fixtures"/textured_cube.json "$fixtures"/*.png "$work/chosen/"
wine "$exe" >/dev/null 2>&1 &
job=$!
dialog=$(wait_window "$dialog_title" "$(wall_bound 30)")
if [ -n "$dialog" ]; then
  xdotool windowfocus --sync "$dialog" type --delay 20 "$(windows_path "$work/chosen/textured_cube.json")" 2>/dev/null
  xdotool key --clearmodifiers Return 2>/dev/null
fi
timeout "$(wall_bound 120)" tail --pid="$job" -f /dev/null
wait "$job"
status=$?
check "the model chosen converts with exit status 0" test "$status" -eq 0
check "the model chosen gives the native model file" \
  cmp "$work/chosen/textured_cube.talt" "$work/native/textured_cube.talt"

# 5. Several models dropped at once, a folder among them: each converted in turn, in the same
#    window, with a line under the bar saying which and how many are left. The first is missing:
#    its box names it and, with several models, it gets no model file; the others still convert.
mkdir -p "$work/several/one" "$work/several/folder/sub"
for d in one folder/sub; do cp "$fixtures"/textured_cube.json "$fixtures"/*.png "$work/several/$d/"; done
wine "$exe" "$(windows_path "$work/several")\\Absent.json" "$(windows_path "$work/several/one/textured_cube.json")" \
  "$(windows_path "$work/several/folder")" >/dev/null 2>&1 &
job=$!
box=$(wait_window "SketchUp Import" "$(wall_bound 30)")
check "several models: the missing one's box" test -n "$box"
wine "$probe" box "SketchUp Import" 2>/dev/null | tr -d '\r' > "$work/several-box.txt"
wine "$probe" 2>/dev/null | tr -d '\r' > "$work/several-probe.txt"
cp "$work/several-probe.txt" "$artefacts/window-properties-several.txt"
check "several models: the box names the model" \
  grep -qxF "$(windows_path "$work/several")\\Absent.json" <(head -n 1 "$work/several-box.txt")
check "several models: the line under the bar" grep -qx "label=Absent.json: model 1 of 3, 2 left after it" \
  "$work/several-probe.txt"
check "several models: the window grows by the line" grep -qx "client=782x71" "$work/several-probe.txt"
check "several models: the window still centred" grep -qx "centred=1" "$work/several-probe.txt"
[ -n "$box" ] && dismiss "$box"
timeout "$(wall_bound 120)" tail --pid="$job" -f /dev/null
wait "$job"
status=$?
check "several models: exit status 1 for the missing one" test "$status" -eq 1
check "several models: no model file for the missing one" test ! -e "$work/several/Absent.talt"
for d in one folder/sub; do
  check "several models: $d converted" cmp "$work/several/$d/textured_cube.talt" "$work/native/textured_cube.talt"
done
check "several models: no model file for the folder itself" test ! -e "$work/several/folder.talt"

# 5b. A folder alone, and a folder with no model in it (said, and nothing written).
mkdir -p "$work/alone/inside" "$work/empty"
cp "$fixtures"/textured_cube.json "$fixtures"/*.png "$work/alone/inside/"
run_program 120 "$exe" "$(windows_path "$work/alone")"
check "a folder alone converts with exit status 0" test "$status" -eq 0
check "a folder alone: no box" test -z "$boxes"
check "a folder alone: its model converted" cmp "$work/alone/inside/textured_cube.talt" "$work/native/textured_cube.talt"
run_program 60 "$exe" "$(windows_path "$work/empty")"
check "an empty folder: exit status 1" test "$status" -eq 1
check "an empty folder: said" grep -qF "TALVORIN Import: There is no model file in the folder" <<<"$boxes"
check "an empty folder: nothing written" test ! -e "$work/empty.talt"

# 6. A screenshot with the title bar, over several models (the first box open): with no window
#    manager here, Wine draws the frames itself inside a virtual desktop.
rm -f "$artefacts/progress-window.png"
wine explorer /desktop=shot,1000x300 "$exe" "$(windows_path "$work/several")\\Absent.json" \
  "$(windows_path "$work/several/one/textured_cube.json")" >/dev/null 2>&1 &
desktop=$!
sleep 5
import -window root -crop 1000x300+0+0 "$artefacts/progress-window.png" 2>/dev/null
check "screenshot kept" test -s "$artefacts/progress-window.png"
end_wine_programs
wait "$desktop"

# 7. No display to make the window on: the program says so and ends, instead of waiting forever.
(unset DISPLAY; bounded 60 wine "$exe" "$(windows_path "$work/missing")\\Absent.json" >/dev/null 2>&1)
status=$?
check "without its window the program ends with status 1" test "$status" -eq 1
# The Wine desktop that program started has no display either: end it, so that the next test's
# programs start one on the display again.
end_wine_programs

summary
