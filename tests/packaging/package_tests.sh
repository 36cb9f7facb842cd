#!/usr/bin/env bash
# Tests the packages that scripts/package left in dist/, against the release build's program:
# the Debian package on this machine, the Windows zip under Wine (with the Windows build's probes).
# Usage: package_tests.sh   (from the repository's folder, after scripts/package)
set -uo pipefail
here=$(dirname "$0")
version=$(sed -n 's/^project(talvorin_import VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
reference=build/release/src/talvorin-import
probes=build/windows/tests/windows
status=0
bash "$here/deb_test.sh" "$(pwd)/dist/talvorin-import_${version}_amd64.deb" "$version" "$(pwd)/$reference" \
  "$(pwd)/examples" || status=1
bash "$here/zip_test.sh" "$(pwd)/dist/talvorin-import-${version}-win64.zip" "$version" "$(pwd)/$reference" \
  "$(pwd)/examples" "$(pwd)/$probes/window_probe.exe" "$(pwd)/$probes/version_probe.exe" \
  "$(pwd)/build/windows/package-artifacts" || status=1
exit "$status"
