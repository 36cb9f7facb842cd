#!/usr/bin/env bash
# The seam to the SDK holds: a file built as the layers above it are (here the walk's) finds the C
# API header, and not the substitute's scene, whose include fails as a missing file.
# Usage: seam_check.sh BUILD_FOLDER
set -uo pipefail
build=$1
source "$(dirname "$0")/../../checks.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --build "$build" --target seam_probe_api >"$log" 2>&1
check "the C API header builds above the seam" test $? -eq 0 || tail -20 "$log"
cmake --build "$build" --target seam_probe_substitute >"$log" 2>&1
check "a substitute header does not build above the seam" test $? -ne 0
check "because it is not found there" grep -q "sdk/substitute/scene/scene.h: No such file" "$log" || tail -20 "$log"
summary
