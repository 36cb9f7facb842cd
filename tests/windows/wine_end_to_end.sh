#!/usr/bin/env bash
# The Windows program end to end under Wine, in its own virtual X display:
#   1. a fixture scene converts to the same model file and images as the native program makes;
#   2. a missing input shows a box captioned "SketchUp Import"; the window is closed while the box
#      is open, and the program still writes the header-only file once the box is dismissed;
#   3. with no argument the window stays open until closed; its title, size and styles are checked
#      from outside, at 96 DPI and, on this 1024 x 768 screen, at 144 and 192 (where it must fit);
#   4. a screenshot of the window is kept in the artefacts folder;
#   5. where the window cannot be made, the program ends with status 1.
# Usage: wine_end_to_end.sh EXE PROBE NATIVE_EXE FIXTURES ARTEFACTS
set -uo pipefail
exe=$1 probe=$2 native=$3 fixtures=$4 artefacts=$5

source "$(dirname "$0")/wine_session.sh"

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
  xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>/dev/null || xdotool key --window "$box" Return
fi
timeout "$(wall_bound 60)" tail --pid="$job" -f /dev/null
wait "$job"
status=$?
check "exit status 1 after the open failure" test "$status" -eq 1
printf 'talmodel\0\0\0\0\0\0\0\0\2\0\0\0\0\0\0\0' > "$work/header.talt"
check "header-only model file written after the window closed" cmp "$work/missing/House.talt" "$work/header.talt"

# 3. No argument: the window stays until closed.
wine "$exe" >/dev/null 2>&1 &
job=$!
window=$(wait_window "Importing" "$(wall_bound 30)")
check "the window opens" test -n "$window"
sleep 2
check "the window stays open with no argument" kill -0 "$job"
wine "$probe" 2>/dev/null | tr -d '\r' > "$work/probe.txt"
cp "$work/probe.txt" "$artefacts/window-properties.txt"
for line in title=Importing client=782x49 resizable=0 maximizebox=0 minimizebox=0 closebox=1 centred=1 \
            inside_work_area=1 dpi=96 bar=progress bar_rect=12,12,758x23 bar_marquee=1 bar_first_in_tab_order=1; do
  check "window: $line" grep -qx "$line" "$work/probe.txt"
done
wine "$probe" close >/dev/null 2>&1
timeout "$(wall_bound 60)" tail --pid="$job" -f /dev/null
wait "$job"
status=$?
check "closing the window ends the program with status 0" test "$status" -eq 0

# 3b. At 144 and 192 DPI on this 1024 x 768 screen the window is scaled, but no wider than the work
#     area less a margin, and centred on it (heights round as MulDiv does). The setting is the
#     prefix's; 96 (none) is put back.
dpi_probe() {  # dpi_probe DPI: the window's properties at DPI, in $work/probe-DPI.txt
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wine "$exe" >/dev/null 2>&1 &
  local job=$!
  wait_window "Importing" "$(wall_bound 30)" >/dev/null
  wine "$probe" 2>/dev/null | tr -d '\r' > "$work/probe-$1.txt"
  wine "$probe" close >/dev/null 2>&1
  timeout "$(wall_bound 60)" tail --pid="$job" -f /dev/null
  wait "$job"
}
for dpi in 144 192; do
  dpi_probe "$dpi"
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

# 4. A screenshot with the title bar: with no window manager here, Wine draws the frames itself
#    inside a virtual desktop.
rm -f "$artefacts/progress-window.png"
wine explorer /desktop=shot,1000x200 "$exe" >/dev/null 2>&1 &
desktop=$!
sleep 5
import -window root -crop 1000x200+0+0 "$artefacts/progress-window.png" 2>/dev/null
check "screenshot kept" test -s "$artefacts/progress-window.png"
end_wine_programs
wait "$desktop"

# 5. No display to make the window on: the program says so and ends, instead of waiting forever.
(unset DISPLAY; bounded 60 wine "$exe" >/dev/null 2>&1)
status=$?
check "without its window the program ends with status 1" test "$status" -eq 1
# The Wine desktop that program started has no display either: end it, so that the next test's
# programs start one on the display again.
end_wine_programs

summary
