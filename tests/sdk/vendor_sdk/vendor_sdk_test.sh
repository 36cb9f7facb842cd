#!/usr/bin/env bash
# The build against the vendor's SDK, checked with a stand-in SDK laid out like the vendor's archive
# (make_standin_sdk.sh):
#   Windows: the cross build configures, compiles and links talvorin-import.exe, which imports
#            SketchUpAPI.dll; every DLL of the SDK is copied beside it, and under Wine the program
#            loads them and converts an empty model, which it says has no faces (exit status 1).
#   Linux:   the conversion code compiles against the vendor's headers, configure says that
#            programs are not linked, and the tests that need no SDK pass.
# Usage: vendor_sdk_test.sh SOURCE_TREE WORK_FOLDER
set -uo pipefail
src=$(cd "$1" && pwd) work=$2
mkdir -p "$work"
work=$(cd "$work" && pwd)

source "$(dirname "${BASH_SOURCE[0]}")/../../checks.sh"

sdk="$work/sdk"
bash "$src/tests/sdk/vendor_sdk/make_standin_sdk.sh" "$src" "$sdk" || { echo "FAIL stand-in SDK"; exit 1; }

# Windows.
win="$work/windows"
cmake -S "$src" -B "$win" -G Ninja --toolchain "$src/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DTALVORIN_VENDOR_SDK_DIR="$sdk" > "$work/windows-configure.log" 2>&1
check "windows: configures" test $? -eq 0
cmake --build "$win" --target talvorin-import > "$work/windows-build.log" 2>&1
check "windows: builds talvorin-import.exe" test $? -eq 0 || tail -30 "$work/windows-build.log"
exe="$win/src/talvorin-import.exe"
check "windows: the program imports SketchUpAPI.dll" \
  bash -c "x86_64-w64-mingw32-objdump -p '$exe' | grep -q 'DLL Name: SketchUpAPI.dll'"
for dll in SketchUpAPI.dll standin_support.dll; do
  check "windows: $dll beside the program" cmp "$sdk/binaries/sketchup/x64/$dll" "$win/src/$dll"
done
mkdir -p "$work/model"
: > "$work/model/House.skp"
(
  # The program's window needs a display: the Wine tests' shared one under ctest (see
  # tests/windows/wine_fixture.sh), else a virtual one of our own, numbered by Xvfb.
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  session=${TALVORIN_WINE_SESSION:-}
  if [ -n "$session" ] && [ -f "$session/display" ] && [ -n "${WINEPREFIX:-}" ]; then
    export DISPLAY=":$(cat "$session/display")"
  else
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'wineserver -k >/dev/null 2>&1; kill $xvfb 2>/dev/null' EXIT
    read -r -t 30 number <&"$displayfd" || exit 1
    export DISPLAY=":$number" WINEPREFIX="$work/wineprefix"
  fi
  # The stand-in's model has no faces, which the program says in a box: dismissed as a user would.
  rm -f "$work/box-seen"
  bounded 300 wine "$exe" "$(winepath -w "$work/model/House.skp" 2>/dev/null)" >/dev/null 2>&1 &
  job=$!
  for ((i = 0; i < 4 * $(wall_bound 300); i++)); do
    kill -0 "$job" 2>/dev/null || break
    for box in $(xdotool search --name '^TALVORIN Import$' 2>/dev/null); do
      : > "$work/box-seen"
      xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>/dev/null ||
        xdotool key --window "$box" Return 2>/dev/null
    done
    sleep 0.25
  done
  wait "$job"
)
check "windows: runs with the SDK's DLLs, exit status 1 for a model without faces" test $? -eq 1
check "windows: says so in a box captioned TALVORIN Import" test -e "$work/box-seen"
printf 'talmodel\0\0\0\0\0\0\0\0\2\0\0\0\0\0\0\0' > "$work/header.talt"
check "windows: writes the (empty) model file" cmp "$work/model/House.talt" "$work/header.talt"

# Linux.
linux="$work/linux"
cmake -S "$src" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVORIN_VENDOR_SDK_DIR="$sdk" \
  > "$work/linux-configure.log" 2>&1
check "linux: configures" test $? -eq 0
check "linux: configure says programs are not linked" grep -q "talvorin-import is not linked" "$work/linux-configure.log"
cmake --build "$linux" > "$work/linux-build.log" 2>&1
check "linux: the conversion code compiles against the vendor's headers" test $? -eq 0 || tail -30 "$work/linux-build.log"
check "linux: no talvorin-import" test ! -e "$linux/src/talvorin-import"
(cd "$linux" && ctest --output-on-failure > "$work/linux-ctest.log" 2>&1)
check "linux: the tests that need no SDK pass" test $? -eq 0 || tail -30 "$work/linux-ctest.log"

summary
