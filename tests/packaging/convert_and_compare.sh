# Sourced by the package tests. same_conversion NAME RUN...: converts examples/house.json (a scene
# description with textures) with the reference program and with RUN (a command that takes the
# model's path), each in a folder of its own, and checks that the model files and the images are
# the same bytes. Needs $reference (the build's talvorin-import), $examples and $work.
same_conversion() {
  local name=$1; shift
  rm -rf "$work/reference" "$work/packaged"
  mkdir -p "$work/reference" "$work/packaged"
  cp -r "$examples/house.json" "$examples/textures" "$work/reference/"
  cp -r "$examples/house.json" "$examples/textures" "$work/packaged/"
  "$reference" -q "$work/reference/house.json" >/dev/null
  "$@" "$work/packaged/house.json"
  check "$name: the model file" cmp -s "$work/reference/house.talt" "$work/packaged/house.talt"
  check "$name: the textures" diff -r "$work/reference/images" "$work/packaged/images"
}
