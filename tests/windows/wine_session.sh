# Sourced by the Wine tests: a virtual X display, a Wine prefix, and small helpers. Under ctest the
# "wine" fixture (wine_fixture.sh) has started the display and the Wine server once for every test,
# and TALVORIN_WINE_SESSION names its folder; run alone, a test starts its own.
# Needs: $artefacts (a folder for what the tests keep).

export WINEPREFIX=${WINEPREFIX:-$(dirname "$artefacts")/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

work=$(mktemp -d)
mkdir -p "$artefacts"

session=${TALVORIN_WINE_SESSION:-}
if [ -n "$session" ] && [ -f "$session/display" ] && kill -0 "$(cat "$session/xvfb.pid" 2>/dev/null)" 2>/dev/null; then
  export DISPLAY=":$(cat "$session/display")"
  trap 'rm -rf "$work"' EXIT
else
  # A display of our own; Xvfb picks a free number and tells it through the file descriptor.
  session=""
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 30 number <&"$displayfd" || { echo "FAIL Xvfb did not start"; exit 1; }
  export DISPLAY=":$number"
  cleanup() {
    wineserver -k >/dev/null 2>&1
    kill "$xvfb" 2>/dev/null
    rm -rf "$work"
  }
  trap cleanup EXIT
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi

# Ends every Windows program (a crash dialog's, a stuck one's); the shared server is started again,
# to stay for the next tests.
end_wine_programs() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  [ -n "$session" ] && wineserver -p </dev/null >/dev/null 2>&1
  return 0
}

windows_path() { winepath -w "$1" 2>/dev/null; }

# Waits up to $2 seconds for a window named $1; prints its X id.
wait_window() {
  local i
  for ((i = 0; i < $2 * 4; i++)); do
    xdotool search --name "^$1\$" 2>/dev/null | head -n 1 && return 0
    sleep 0.25
  done
  return 1
}

# run_program SECONDS EXE ARGS...: runs a Windows program to its end, dismissing the message boxes
# it shows (as a user pressing Enter would). SECONDS bounds its CPU time; the wall clock only
# catches a program that waits forever (wall_bound). Sets $status, $cpu (CPU seconds used) and
# $boxes to "caption: text" of each box seen, one a line; a crash dialog adds the line "CRASH" and
# ends the program, a program still running past the wall bound the line "TIMEOUT". Needs $probe
# (window_probe.exe).
run_program() {
  local seconds=$1; shift
  [ -n "$session" ] && wineserver -p </dev/null >/dev/null 2>&1  # running before the CPU limit applies
  local times="$work/cpu.$BASHPID.txt"  # one per subshell: the hostile rows run side by side
  (ulimit -t "$seconds" && exec /usr/bin/time -f '%U %S' -o "$times" wine "$@" >/dev/null 2>&1) &
  local job=$! i j window text wall
  wall=$(wall_bound "$seconds")
  boxes=""
  for ((i = 0; i < wall * 4; i++)); do
    kill -0 "$job" 2>/dev/null || break
    for caption in "SketchUp Import" "TALVORIN Import"; do
      for window in $(xdotool search --name "^$caption\$" 2>/dev/null); do
        text=$(wine "$probe" box "$caption" 2>/dev/null) || continue
        boxes+="$caption: ${text//$'\r'/}"$'\n'
        xdotool windowactivate --sync "$window" key --clearmodifiers Return 2>/dev/null ||
          xdotool key --window "$window" Return 2>/dev/null
        for ((j = 0; j < 40; j++)); do  # until it is gone, so that it is counted once
          xdotool search --name "^$caption\$" 2>/dev/null | grep -qx "$window" || break
          sleep 0.25
        done
      done
    done
    if xdotool search --name "Program Error" >/dev/null 2>&1; then
      boxes+="CRASH"$'\n'
      end_wine_programs
      for ((j = 0; j < 40; j++)); do xdotool search --name "Program Error" >/dev/null 2>&1 || break; sleep 0.25; done
      break
    fi
    sleep 0.25
  done
  kill -0 "$job" 2>/dev/null && { boxes+="TIMEOUT"$'\n'; kill "$job"; end_wine_programs; }
  wait "$job"
  status=$?
  cpu=$(tail -n 1 "$times" 2>/dev/null | awk '{ printf "%.1f", $1 + $2 }')
  rm -f "$times"
}

# run_job SECONDS MODEL: converts MODEL (a Windows path) with job_probe.exe, the program's import
# job without its window (needs $job_probe), for the runs that compare what is written and said
# rather than the window: it waits for no start timer and no window. Sets $status, $cpu and $boxes
# as run_program does (a crash, or a probe that gives no status, adds "CRASH"). No display: a crash
# dialog cannot wait for a user there, and the probe opens no window of its own.
run_job() {
  local seconds=$1 model=$2 output times="$work/cpu.$BASHPID.txt"
  [ -n "$session" ] && wineserver -p </dev/null >/dev/null 2>&1
  output=$( (ulimit -t "$seconds" &&
             DISPLAY= exec /usr/bin/time -f '%U %S' -o "$times" \
               timeout "$(wall_bound "$seconds")" wine "$job_probe" "$model" 2>/dev/null) )
  local ended=$?
  output=${output//$'\r'/}  # a Windows program's lines end in CR LF
  boxes=$(grep -v '^status ' <<<"$output")
  [ -n "$boxes" ] && boxes+=$'\n'
  if [ "$ended" -eq 124 ]; then
    boxes+="TIMEOUT"$'\n'
    status=124
  elif grep -q '^status ' <<<"$output"; then
    status=$(grep '^status ' <<<"$output" | tail -n 1 | cut -d' ' -f2)
  else
    boxes+="CRASH"$'\n'
    status=$ended
  fi
  cpu=$(tail -n 1 "$times" 2>/dev/null | awk '{ printf "%.1f", $1 + $2 }')
  rm -f "$times"
}
