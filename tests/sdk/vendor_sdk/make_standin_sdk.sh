#!/usr/bin/env bash
# Lays out a stand-in for the vendor's SDK folder, as its Windows archive unpacks, for testing the
# build against the vendor's SDK without having it:
#   headers/SketchUpAPI/common.h, sketchup.h   our own declarations under the vendor's names, with
#                                              the vendor's habits that the build must cope with
#                                              (<wtypes.h> unless __LINUX__, the deprecated open)
#   binaries/sketchup/x64/SketchUpAPI.dll      a stub of every function we declare, which loads
#   binaries/sketchup/x64/SketchUpAPI.lib      standin_support.dll (as the real one needs DLLs of
#   binaries/sketchup/x64/standin_support.dll  its own), and its import library
# The stub's functions succeed and set nothing, so a program converts an empty model with it.
# Usage: make_standin_sdk.sh SOURCE_TREE OUT_FOLDER
set -euo pipefail
src=$1 out=$2
cc=x86_64-w64-mingw32-gcc-posix

headers="$out/headers/SketchUpAPI"
binaries="$out/binaries/sketchup/x64"
rm -rf "$out"
mkdir -p "$headers" "$binaries" "$out/stub"

# Strips what ties a header to our tree: its include of our other header and `#pragma once`.
body() { grep -v -e '^#pragma once' -e '#include "sdk/' "$1"; }

{
  echo '#pragma once'
  echo '#if !defined(__LINUX__) && !defined(__APPLE__)'
  echo '#include <wtypes.h>'
  echo '#endif'
  body "$src/src/sdk/su_types.h"
} > "$headers/common.h"
{
  echo '#pragma once'
  echo '#include <SketchUpAPI/common.h>'
  body "$src/src/sdk/su_api.h" |
    sed 's/^SUResult SUModelCreateFromFile(/__attribute__((deprecated)) SUResult SUModelCreateFromFile(/'
} > "$headers/sketchup.h"

# The stub: one definition per declaration (declarations may span lines; each ends with ');').
awk '
  /^(SUResult|void|SU[A-Za-z]*Ref) SU[A-Za-z0-9]*\(/ { decl = $0; open = 1 }
  open && decl != $0 { decl = decl " " $0 }
  open && /\);/ {
    sub(/;[ ]*$/, "", decl)
    split(decl, words, " ")
    type = words[1]
    if (type == "SUResult") body = "{ StandinSupportCalled(); return SU_ERROR_NONE; }"
    else if (type == "void") body = "{ StandinSupportCalled(); }"
    else body = "{ " type " none = SU_INVALID; StandinSupportCalled(); return none; }"
    print "__declspec(dllexport) " decl " " body
    open = 0
  }
' "$src/src/sdk/su_api.h" > "$out/stub/functions.inc"

cat > "$out/stub/standin_support.c" <<'C'
__declspec(dllexport) int StandinSupportCalls;
__declspec(dllexport) void StandinSupportCalled(void) { ++StandinSupportCalls; }
C
cat > "$out/stub/sketchup_api.c" <<'C'
#include <SketchUpAPI/sketchup.h>
__declspec(dllimport) void StandinSupportCalled(void);
#include "functions.inc"
C

$cc -shared -O1 -o "$binaries/standin_support.dll" "$out/stub/standin_support.c" \
  -Wl,--out-implib,"$out/stub/libstandin_support.dll.a"
$cc -shared -O1 -Wall -Werror -Wno-deprecated-declarations -I "$out/headers" \
  -o "$binaries/SketchUpAPI.dll" "$out/stub/sketchup_api.c" \
  -L "$out/stub" -lstandin_support -Wl,--out-implib,"$binaries/SketchUpAPI.lib"
