#!/usr/bin/env bash
# Hostile and broken input, as someone might send it from the internet: each row must end within
# its time with the expected exit status and message, and write nothing outside the input's folder.
# Usage: hostile_inputs.sh native PROGRAM GENERATOR SLOWDOWN
#        hostile_inputs.sh wine JOB_PROBE GENERATOR SLOWDOWN ARTEFACTS
# Under Wine each row is converted by job_probe.exe, the Windows program's import job without its
# window: hostile input meets the job, the readers and their processes, never the window, and the
# probe waits for no start timer nor holds the display.
# SLOWDOWN multiplies every time bound (sanitizer builds run slower). The bounds are CPU seconds.
set -uo pipefail
mode=$1 program=$(realpath "$2") generator=$(realpath "$3") slowdown=$4
if [ "$mode" = wine ]; then
  job_probe=$program artefacts=$5
  source "$(dirname "$0")/../windows/wine_session.sh"
else
  source "$(dirname "$0")/../checks.sh"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

inputs="$work/inputs"
"$generator" "$inputs" || { echo "FAIL the generator"; exit 1; }

# row FOLDER FILE SECONDS STATUS MESSAGE [OPTION...]: converts FILE of FOLDER (with the console's
# OPTIONs before it, run from a folder beside it: "../in/x" names a file of FOLDER) in a sandbox of its own and checks
# the exit status and that the messages (console lines, or message boxes under Wine) hold MESSAGE,
# a fixed text ("" for none at all). SECONDS bounds the program's CPU time, which a busy machine
# does not change; the wall clock only catches a program that waits forever, loosely.
# Rows run side by side, as many as there are cores (TALVORIN_TEST_JOBS where set): each has its
# own sandbox and its own CPU-time bound, and its lines are printed in order at the end.
parallel=${TALVORIN_TEST_JOBS:-$(nproc)}
rows=0
mkdir -p "$work/results"
row() {
  rows=$((rows + 1))
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
  run_row "$@" >"$work/results/$(printf '%04d' "$rows").txt" 2>&1 &
}
run_row() {
  local folder=$1 file=$2 seconds=$(($3 * slowdown)) expected_status=$4 message=$5
  shift 5
  local sandbox="$work/rows/$folder" name="$folder/$file" messages cpu
  mkdir -p "$sandbox/home" "$sandbox/tmp" "$sandbox/cwd"
  mv "$inputs/$folder" "$sandbox/in"
  if [ "$mode" = wine ]; then
    run_job "$seconds" "$(windows_path "$sandbox/in/$file")"
    messages=$boxes
  else
    (cd "$sandbox/cwd" && ulimit -t "$seconds" &&
       HOME="$sandbox/home" TMPDIR="$sandbox/tmp" exec /usr/bin/time -f '%U %S' -o "$sandbox/cpu.txt" \
         timeout "$(wall_bound "$seconds")" "$program" "$@" "$sandbox/in/$file" >/dev/null 2>"$sandbox/messages.txt")
    status=$?
    messages=$(cat "$sandbox/messages.txt")
    cpu=$(tail -n 1 "$sandbox/cpu.txt" | awk '{ printf "%.1f", $1 + $2 }')
    rm "$sandbox/messages.txt" "$sandbox/cpu.txt"
  fi
  check "$name: done within $seconds CPU-s (took $cpu), no crash" \
    test "$status" -ne 124 -a "$status" -lt 126 -a "$(printf '%s' "$messages" | grep -c 'CRASH\|TIMEOUT')" -eq 0
  check "$name: exit status $expected_status" test "$status" -eq "$expected_status"
  if [ -z "$message" ]; then
    check "$name: no message" test -z "$messages"
  else
    check "$name: says \"$message\"" grep -qF -- "$message" <<<"$messages"
  fi
  check "$name: nothing written outside its folder" \
    test -z "$(find "$sandbox" -mindepth 1 -not -path "$sandbox/in" -not -path "$sandbox/in/*" \
                    -not -path "$sandbox/home" -not -path "$sandbox/tmp" -not -path "$sandbox/cwd")"
  rm -rf "$sandbox"
}

open_error="Unable to import model, Error code: 12"
row definition_chain chain.json 30 0 ""
row nested_groups groups.json 30 0 ""
row collada_chain chain.dae 30 0 ""
row collada_too_deep chain.dae 30 1 "$open_error"
row collada_control_byte broken.dae 30 1 "$open_error"
row collada_cameras_lights scene.dae 30 0 ""
# The code 12's reason, which the console prints after it and the Windows box shows below it.
row off_vertex_count huge.off 30 1 "reading it needs more memory than the budget of 1024 MB"
row glb_claims_gigabytes broken.glb 30 1 "$open_error"
row doubling_definitions doubling.json 60 1 "This model is too large to be walked completely."
row face_100k_corners face.json 30 0 ""
row loops_round_one_triangle round.json 10 0 ""
row holes_on_each_other holes.json 10 0 ""
row face_1m_corners face.json 60 0 ""
row huge_texture textured.json 30 1 "huge.png: too large (more than 16384 pixels wide or high, or a file of more than 1 GB)"
row bad_textures textured.json 30 1 "gone.png: not found"
row stand_ins_outside model/textured.json 30 1 "h.png: not found"
row zeros_json zeros.json 30 1 "Unable to import model, Error code: 12"
row jpeg_huffman_overflow textured.json 30 1 "bad.jpg: not an image"
row unread_image_types textured.json 30 1 "a.tif: not an image type that is read"
row gif_lying_headers textured.json 30 1 "b.gif: not an image"
row tga_lying_headers textured.json 30 1 "b.tga: not an image"
row bmp_lying_headers textured.json 30 1 "c.bmp: not an image"
row one_image_three_materials textured.json 60 0 ""
row sparse_texture textured.json 30 1 "huge.png: too large"
row unread_format model.smd 30 1 "Unable to import model, Error code: 2"
row smd_named_ply model.ply 30 1 "Unable to import model, Error code: 2"
row ply_without_end_header model.ply 30 1 "$open_error"
row collada_deep_behind_spaces deep.dae 30 1 "$open_error"
row fbx_too_deep deep.fbx 30 1 "$open_error"
row gltf_buffer_outside m.gltf 30 1 "$open_error"
# The reason's signal differs under AddressSanitizer, which ends a crashing process itself, and
# Windows names an exception instead.
row gltf_reader_crash crash.glb 30 1 "the glTF reader"
if [ "$mode" = wine ]; then
  echo "skip gltf_reader_crash_in_folder: the probe converts one model file, never a folder"
else
  # In a folder, the next model still converts, and only the crash is reported.
  row gltf_reader_crash_in_folder . 30 1 "crash.glb"
fi
row not_finite nan.obj 30 1 "2 faces were left out"
row not_finite_json big.json 30 1 "1 face was left out"
row face_80k_holes face.json 60 0 ""
row big_face_placed placed.json 120 1 "Converting this model needs more memory than the budget"
if [ "$mode" = wine ]; then
  # Wine's file functions see a Unix link whose target is missing as no file at all, so they can
  # neither remove nor replace it (the program then refuses to write, safely), and Wine makes no
  # links of its own for the unit tests: links are checked on Linux.
  echo "skip planted_links: Wine cannot remove a dangling Unix link; the Linux run has it"
  echo "skip long_name: Windows limits whole paths, not names; the Linux run has it"
else
  row planted_links model.json 30 0 ""
  row long_name "$(printf 'n%.0s' {1..248}).json" 30 1 "the file name is too long for the file system"
  # A material name that would forge a line and recolour the terminal, printed escaped (a Windows
  # box shows text as it is).
  row control_names textured.json 30 1 '"a\x1B[31mred\x0ATALVORIN Import: forged"'
fi
if [ "$mode" = wine ]; then
  echo "skip the batch rows: they take the console's options; the probe converts one model file"
else
  # A run never destroys a file: two inputs of one model file (however the path is written), a
  # report in place of an input or of a model file the run writes, and texture names that two
  # models of one folder share.
  row duplicate_model_files . 30 1 "not converted: its model file is that of"
  row report_over_input . 30 2 "is a model the run reads" --report ../in/a.json
  row report_over_model_file . 30 2 "is a model file the run writes" --report ../in/a.talt
  row report_over_folder . 30 2 "is a folder, not a file for the report" --report ../in
  row texture_names_meet . 30 1 "another model of this run wrote an image file of the same name"
fi
# The limit's message repeats for each of the 10 740 placements (a box each under Windows).
row limit_placements placed.json 60 1 "This model exceeds the 200 000 polygon limit and can not be imported."
wait
cat "$work"/results/*.txt
passed=$(cat "$work"/results/*.txt | grep -c '^ok ')
failed=$(cat "$work"/results/*.txt | grep -c '^FAIL ')
summary
