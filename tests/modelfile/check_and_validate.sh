#!/usr/bin/env bash
# The model files of the examples and of every fixture pass `talt-info --check`, and their glTF
# exports pass the Khronos glTF validator with no error.
# Usage: check_and_validate.sh IMPORT_EXE TALT_INFO_EXE EXAMPLES FIXTURES
set -uo pipefail
import=$1 info=$2 examples=$3 fixtures=$4
here=$(cd "$(dirname "$0")" && pwd)
cache=${TALVORIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvorin-import}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

cp -r "$examples" "$work/examples" && cp -r "$fixtures" "$work/fixtures"
rm -rf "$work"/examples/*.talt "$work"/examples/images
glbs=()
for model in "$work"/examples/house.json "$work"/examples/table.dae "$work"/fixtures/*.json; do
  name=$(basename "$model")
  "$import" "$model" 2>/dev/null
  talt="${model%.*}.talt"
  check "$name: --check finds it sound" "$info" --check "$talt"
  check "$name: exported to glTF" "$info" --gltf "${model%.*}.glb" "$talt"
  glbs+=("${model%.*}.glb")
done
NODE_PATH="$cache/npm/node_modules" node "$here/gltf_validate.js" "${glbs[@]}"
check "the glTF validator finds no error in any export" test $? -eq 0

summary
