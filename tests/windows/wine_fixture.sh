#!/usr/bin/env bash
# One virtual X display and one running Wine server for all the Windows tests of a ctest run (the
# "wine" fixture), instead of a display, a prefix boot and a server start for each.
#   wine_fixture.sh start STATE   # starts them; STATE is a folder that says where they are
#   wine_fixture.sh stop STATE    # ends them
# Needs WINEPREFIX. The tests find the display in STATE/display (see wine_session.sh); started
# without it, each test makes its own.
set -uo pipefail
action=$1 state=$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

stop() {
  wineserver -k >/dev/null 2>&1
  [ -f "$state/xvfb.pid" ] && kill "$(cat "$state/xvfb.pid")" 2>/dev/null
  rm -rf "$state"
}

case "$action" in
  start)
    stop
    mkdir -p "$state"
    # Xvfb picks a free display number and tells it through the file descriptor. Nothing of the
    # test's output is left open in the background programs, so ctest sees this test end.
    exec {displayfd}<> <(:)
    setsid Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    echo $! > "$state/xvfb.pid"
    read -r -t 30 number <&"$displayfd" || { echo "Xvfb did not start"; exit 1; }
    export DISPLAY=":$number"
    # A server that stays after its last program ends, and a prefix booted once.
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot -i </dev/null >/dev/null 2>&1
    echo "$number" > "$state/display"
    echo "display :$number, Wine prefix $WINEPREFIX"
    ;;
  stop) stop ;;
  *) echo "usage: wine_fixture.sh start|stop STATE" >&2; exit 2 ;;
esac
