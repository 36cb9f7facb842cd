#!/usr/bin/env bash
# The Windows program reads the open formats through its own build of Assimp, under Wine:
#   1. real models (the shared SketchUp COLLADA exports, Debian's glTF binaries, an OBJ with its
#      .mtl, our example table) convert to the same model file and textures as the native program
#      writes, with the same exit status and messages and no crash;
#   2. a path with non-ASCII characters and spaces on drive C: converts, its texture found;
#   3. a file that Assimp cannot read shows the open error with code 12, and below it the reason the
#      console prints, and leaves the header-only model file, as on Linux;
#   4. a file of lines only says that the model has no faces.
#   5. TGA, BMP and GIF textures, and FBX files of several axis systems, give Linux's bytes too;
#      so do SketchUp files of both containers (1).
#   6. a message that comes again is shown once, and once more at the end with its count; a box
#      whose text holds a name of 100 000 letters stays within the screen's work area.
# The program itself converts the example table and runs 2 to 4, which look at its boxes; every
# other model is converted by job_probe.exe, the program's import job without its window, which
# waits for no start timer (the window and its timer are the program's, checked by the runs of it).
# Usage: wine_open_formats.sh EXE PROBE NATIVE_EXE EXAMPLES SHARED_MODELS ARTEFACTS FIXTURES JOB_PROBE
set -uo pipefail
exe=$1 probe=$2 native=$3 examples=$4 shared=$5 artefacts=$6 fixtures=$7 job_probe=$8
assimp_models=/usr/share/assimp/models

source "$(dirname "$0")/wine_session.sh"

# same_output NAME FOLDER MODEL...: copies FOLDER once for each program, converts each MODEL (a
# path inside FOLDER) with both, and compares exit status, messages and every file written. The
# Windows side is job_probe.exe, or the program itself where $with_program is set.
with_program=""
same_output() {
  local name=$1 folder=$2; shift 2
  local win="$work/win/$name" native_copy="$work/native/$name" model native_status
  mkdir -p "$win" "$native_copy"
  cp -rL "$folder/." "$win/" && cp -rL "$folder/." "$native_copy/" && chmod -R u+w "$win" "$native_copy"
  for model in "$@"; do
    if [ -n "$with_program" ]; then
      run_program 300 "$exe" "$(windows_path "$win/$model")"
    else
      run_job 300 "$(windows_path "$win/$model")"
    fi
    "$native" "$native_copy/$model" 2>"$work/native-messages.txt" >/dev/null
    native_status=$?
    check "$name/$model: exit status $native_status as on Linux" test "$status" -eq "$native_status"
    # Message texts name paths, which differ; the captions, in order, must not. A box's list of
    # textures follows its text on lines of their own.
    check "$name/$model: the same message boxes as Linux's messages, no crash" \
      test "$(printf '%s' "$boxes" | grep -E '^(SketchUp Import: |TALVORIN Import: |CRASH$|TIMEOUT$)' | cut -d: -f1)" = \
           "$(grep -v '^  ' "$work/native-messages.txt" | cut -d: -f1)"
  done
  check "$name: every file written equals Linux's" diff -r "$win" "$native_copy"
}

# 1. Real models.
with_program=yes same_output table "$examples" table.dae
glb="$work/glb"
mkdir -p "$glb"
cp "$assimp_models"/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb \
   "$assimp_models"/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb "$glb/"
same_output gltf "$glb" 2CylinderEngine.glb BoxTextured.glb
obj="$work/obj"
mkdir -p "$obj"
cp "$assimp_models"/OBJ/{spider.obj,spider.mtl,SpiderTex.jpg,drkwood2.jpg,engineflare1.jpg} "$obj/"
same_output obj "$obj" spider.obj
if [ -d "$shared" ]; then
  for model_folder in "$shared"/*/; do
    name=$(basename "$model_folder")
    [ "$name" != skp ] || continue  # SketchUp files: below
    models=()
    for dae in "$model_folder"meshes/*.dae; do models+=("meshes/$(basename "$dae")"); done
    same_output "$name" "$model_folder" "${models[@]}"
  done
else
  skip "the shared SketchUp models: $shared is absent"
fi

# SketchUp files, read by our own reader: our fixtures of both containers and every shared sample,
# SketchUp 6 to 2025 (those without faces end alike too).
same_output skp "$fixtures/skp" square_2021.skp fold_2021.skp square_2017.skp fold_2017.skp
if [ -d "$shared/skp" ]; then
  for skp_folder in "$shared"/skp/*/; do
    models=()
    for skp in "$skp_folder"*.skp; do models+=("$(basename "$skp")"); done
    same_output "skp-$(basename "$skp_folder")" "$skp_folder" "${models[@]}"
  done
else
  skip "the shared SketchUp files: $shared/skp is absent"
fi

# 2. Non-ASCII characters and spaces in the path, on drive C:.
drive_c="$WINEPREFIX/drive_c"
unicode_folder="$drive_c/Modèles 3D"
rm -rf "$unicode_folder"
mkdir -p "$unicode_folder/textures" "$work/native/unicode/Modèles 3D/textures"
for folder in "$unicode_folder" "$work/native/unicode/Modèles 3D"; do
  cp "$examples/table.dae" "$folder/Café.dae"
  cp "$examples"/textures/* "$folder/textures/"
done
run_program 120 "$exe" 'C:\Modèles 3D\Café.dae'
check "C:\Modèles 3D\Café.dae converts with exit status 0" test "$status" -eq 0
"$native" "$work/native/unicode/Modèles 3D/Café.dae"
check "C:\Modèles 3D\Café.talt equals Linux's" cmp "$unicode_folder/Café.talt" "$work/native/unicode/Modèles 3D/Café.talt"
check "its texture found and written as Café0tex.jpg" \
  cmp "$unicode_folder/images/Café0tex.jpg" "$work/native/unicode/Modèles 3D/images/Café0tex.jpg"
rm -rf "$unicode_folder"

# 3. A file Assimp cannot read.
mkdir -p "$work/broken"
printf '<?xml version="1.0"?>\n<COLLADA><library_geometries><geometry>' > "$work/broken/Broken.dae"
run_program 120 "$exe" "$(windows_path "$work/broken/Broken.dae")"
check "an unreadable file: exit status 1" test "$status" -eq 1
mkdir -p "$work/broken-native"
cp "$work/broken/Broken.dae" "$work/broken-native/"
reason=$("$native" "$work/broken-native/Broken.dae" 2>&1 >/dev/null | sed -n 's/^  //p' | head -n 1)
check "an unreadable file: the open error with code 12, then the reason Linux prints" \
  test "$boxes" = "SketchUp Import: Unable to import model, Error code: 12"$'\n\n'"$reason"$'\n'
printf 'talmodel\0\0\0\0\0\0\0\0\2\0\0\0\0\0\0\0' > "$work/header.talt"
check "an unreadable file: the header-only model file" cmp "$work/broken/Broken.talt" "$work/header.talt"

# 4. A file of lines only: a warning box, exit status 1, the header-only model file.
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n' > "$work/broken/Lines.obj"
run_program 120 "$exe" "$(windows_path "$work/broken/Lines.obj")"
check "lines only: exit status 1" test "$status" -eq 1
check "lines only: one box says the model has no faces" \
  test "$boxes" = "TALVORIN Import: The model has no faces to convert."$'\n'
check "lines only: the header-only model file" cmp "$work/broken/Lines.talt" "$work/header.talt"

# 5. Image types of our own decoders, and FBX axis systems (the unit tests run all 48 under Wine
#    too; these compare the bytes).
images="$work/image-types"
mkdir -p "$images"
textures=(bricks_rle.tga bricks_mapped.tga bricks_24.bmp bricks_rle8.bmp bricks_interlaced.gif bricks_framed.gif)
{
  printf 'mtllib bricks.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n'
  for texture in "${textures[@]}"; do
    cp "$fixtures/$texture" "$images/"
    printf 'newmtl %s\nmap_Kd %s\n' "${texture%.*}" "$texture" >> "$images/bricks.mtl"
    printf 'usemtl %s\nf 1/1 2/2 3/3\n' "${texture%.*}"
  done
} > "$images/bricks.obj"
same_output image_types "$images" bricks.obj
axes="$work/fbx-axes"
mkdir -p "$axes"
fbx_models=()
# up, its sign, front, its sign, coord, its sign: Maya's, 3ds Max's, Blender's -Y forward with Z up,
# and a left-handed one.
for system in "1 1 2 1 0 1" "2 1 1 -1 0 1" "2 1 1 1 0 -1" "0 -1 2 1 1 1"; do
  read -r up up_sign front front_sign coord coord_sign <<<"$system"
  name="axes_${up}${up_sign}_${front}${front_sign}_${coord}${coord_sign}.fbx"
  # The author's triangle (right, up, front) = (0,0,0), (10,0,0), (0,20,30), in the file's axes.
  corners=()
  for author in "0 0 0" "10 0 0" "0 20 30"; do
    read -r right high toward <<<"$author"
    file_axis=(0 0 0)
    file_axis[coord]=$((coord_sign * right)) file_axis[up]=$((up_sign * high)) file_axis[front]=$((front_sign * toward))
    corners+=("${file_axis[0]},${file_axis[1]},${file_axis[2]}")
  done
  printf '; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n' > "$axes/$name"
  printf 'GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n' >> "$axes/$name"
  for property in "UpAxis $up" "UpAxisSign $up_sign" "FrontAxis $front" "FrontAxisSign $front_sign" \
                  "CoordAxis $coord" "CoordAxisSign $coord_sign"; do
    read -r key value <<<"$property"
    printf '\t\tP: "%s", "int", "Integer", "",%s\n' "$key" "$value" >> "$axes/$name"
  done
  printf '\t}\n}\nObjects:  {\n\tGeometry: 100, "Geometry::tri", "Mesh" {\n\t\tVertices: *9 {\n\t\t\ta: %s,%s,%s\n' \
    "${corners[0]}" "${corners[1]}" "${corners[2]}" >> "$axes/$name"
  printf '\t\t}\n\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n' >> "$axes/$name"
  printf '\tModel: 200, "Model::tri", "Mesh" {\n\t\tVersion: 232\n\t}\n}\n' >> "$axes/$name"
  printf 'Connections:  {\n\tC: "OO",100,200\n\tC: "OO",200,0\n}\n' >> "$axes/$name"
  fbx_models+=("$name")
done
same_output fbx_axes "$axes" "${fbx_models[@]}"

# 6. Boxes. A definition of 100 001 triangles placed three times: the warning once, the polygon
#    limit at the second and the third placement, which is one box and, at the end, its count.
boxes_folder="$work/boxes"
mkdir -p "$boxes_folder"
python3 - "$boxes_folder" <<'PY'
import json, sys
folder = sys.argv[1]
faces = [{"outer": [[i, 0, 0], [i + 1, 0, 0], [i, 1, 0]]} for i in range(100001)]
placed = [{"definition": "big", "transform": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,10 * k,1]} for k in range(3)]
json.dump({"definitions": [{"name": "big", "entities": {"faces": faces}}], "entities": {"instances": placed}},
          open(folder + "/Repeated.json", "w"))
name = "n" * 100000
json.dump({"materials": [{"name": name, "texture": {"file": "gone.png"}}],
           "entities": {"faces": [{"outer": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "front": {"material": name}}]}},
          open(folder + "/Long.json", "w"))
PY
run_program 300 "$exe" "$(windows_path "$boxes_folder/Repeated.json")"
limit="TALVORIN Import: This model exceeds the 200 000 polygon limit and can not be imported."
check "a repeated message: one box, then one with its count" \
  test "$(grep -c "^$limit\$" <<<"$boxes")" -eq 1 -a "$(grep -c "^$limit (2 times in all)\$" <<<"$boxes")" -eq 1
wine "$exe" "$(windows_path "$boxes_folder/Long.json")" >/dev/null 2>&1 &
job=$!
box=$(wait_window "TALVORIN Import" "$(wall_bound 60)")
check "a name of 100 000 letters: its box is shown" test -n "$box"
if [ -n "$box" ]; then
  wine "$probe" boxsize "TALVORIN Import" 2>/dev/null | tr -d '\r' > "$work/box-size.txt"
  cp "$work/box-size.txt" "$artefacts/long-name-box.txt"
  check "a name of 100 000 letters: the box is within the work area" grep -qx "inside_work_area=1" "$work/box-size.txt"
  xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>/dev/null || xdotool key --window "$box" Return
fi
timeout "$(wall_bound 60)" tail --pid="$job" -f /dev/null
end_wine_programs
summary
