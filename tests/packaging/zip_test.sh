#!/usr/bin/env bash
# The Windows zip as a user gets it: unpacked into an empty folder, its programs carry their
# version resource and convert a model under Wine to the bytes of the Linux build; the README and
# the third-party notices are beside them.
# Usage: zip_test.sh PACKAGE.zip VERSION REFERENCE_PROGRAM EXAMPLES WINDOW_PROBE VERSION_PROBE ARTEFACTS
set -uo pipefail
zip=$1 version=$2 reference=$3 examples=$4 probe=$5 version_probe=$6 artefacts=$7
here=$(dirname "$0")
source "$here/../windows/wine_session.sh"
source "$here/convert_and_compare.sh"

unpacked="$work/unpacked"
mkdir -p "$unpacked"
check "the zip unpacks" bash -c "cd '$unpacked' && cmake -E tar xf '$zip'"
check "it holds the programs, the README and the notices, nothing else" \
  test "$(cd "$unpacked" && ls | tr '\n' ' ')" = "README.md THIRD_PARTY_NOTICES.txt talt-info.exe talvorin-import.exe "
check "the notices hold every Debian copyright file they name" bash -c "! grep -q '^MISSING' '$unpacked/THIRD_PARTY_NOTICES.txt'"
check "the notices begin with the programs' own licence, Apache 2.0" \
  bash -c "head -n 3 '$unpacked/THIRD_PARTY_NOTICES.txt' | grep -q 'Apache License'"

for program in talvorin-import talt-info; do
  resource=$(wine "$version_probe" "$(windows_path "$unpacked/$program.exe")" 2>/dev/null | tr -d '\r')
  echo "$resource" | sed "s/^/  $program: /"
  check "$program.exe: product name" grep -qx "ProductName=TALVORIN Import" <<<"$resource"
  check "$program.exe: version" grep -qx "FileVersion=$version" <<<"$resource"
  check "$program.exe: version numbers" grep -qx "FileVersionNumbers=$version.0" <<<"$resource"
  check "$program.exe: description" grep -q "^FileDescription=..*" <<<"$resource"
  check "$program.exe: file name" grep -qx "OriginalFilename=$program.exe" <<<"$resource"
done

windows_import() {  # the unpacked program, run as Windows runs it, on the model it is given
  run_program 120 "$unpacked/talvorin-import.exe" "$(windows_path "$1")"
  check "the unpacked program ends well, with no message box" test "$status" -eq 0 -a -z "$boxes"
  [ "$status" -eq 0 ] && [ -z "$boxes" ] || echo "  exit status $status, boxes: $boxes"
}
same_conversion "the unpacked program under Wine" windows_import
summary
