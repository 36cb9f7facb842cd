#!/usr/bin/env bash
# The Debian package as a user gets it: it installs with dpkg, the installed program says its
# version and converts a model to the same bytes as the build's, talt-info checks the result, the
# man pages and the copyright file are where Debian keeps them, and it is removed again.
# Usage: deb_test.sh PACKAGE.deb VERSION REFERENCE_PROGRAM EXAMPLES   (as root, or with sudo)
set -uo pipefail
deb=$1 version=$2 reference=$3 examples=$4
here=$(dirname "$0")
source "$here/../checks.sh"
source "$here/convert_and_compare.sh"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo -n"
if dpkg-query -W -f='${Status}' talvorin-import 2>/dev/null | grep -q 'install ok installed'; then
  echo "FAIL talvorin-import is installed already: this test would remove it"
  exit 1
fi
work=$(mktemp -d)
trap '$sudo dpkg -r talvorin-import >/dev/null 2>&1; rm -rf "$work"' EXIT

check "every folder in it is 755, whatever the packager's umask" \
  test -z "$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"')"
check "dpkg -i installs it" $sudo dpkg -i "$deb"
check "the programs are on the path" test "$(command -v talvorin-import)" = /usr/bin/talvorin-import -a -x /usr/bin/talt-info
check "talvorin-import says its version" test "$(/usr/bin/talvorin-import --version)" = "talvorin-import $version"
check "talt-info says its version" test "$(/usr/bin/talt-info --version)" = "talt-info $version"
same_conversion "installed program" /usr/bin/talvorin-import -q
check "talt-info checks the model file" /usr/bin/talt-info --check "$work/packaged/house.talt"
check "its description says that it converts SketchUp models" \
  bash -c "dpkg-deb -f '$deb' Description | grep -q 'SketchUp models (.skp files'"
for program in talvorin-import talt-info; do
  for section in SYNOPSIS EXAMPLES "SEE ALSO"; do
    check "$program's man page has $section" bash -c "zcat /usr/share/man/man1/$program.1.gz | grep -q '^\.SH $section'"
  done
done
check "the man page shows how to look at a result" \
  bash -c "zcat /usr/share/man/man1/talvorin-import.1.gz | grep -qF 'talt\-info \-\-gltf'"
check "the copyright file names the code compiled in" grep -q "^Files: nlohmann/\*" /usr/share/doc/talvorin-import/copyright
check "the copyright file gives our code's licence, Apache 2.0" \
  bash -c 'grep -A2 "^Files: \*" /usr/share/doc/talvorin-import/copyright | grep -qx "License: Apache-2.0"'
check "the README" test -s /usr/share/doc/talvorin-import/README.md
check "the reference pages it links to" test -s /usr/share/doc/talvorin-import/docs/limits.md

check "dpkg -r removes it" $sudo dpkg -r talvorin-import
check "and nothing of it is left" test ! -e /usr/bin/talvorin-import -a ! -e /usr/share/doc/talvorin-import
summary
