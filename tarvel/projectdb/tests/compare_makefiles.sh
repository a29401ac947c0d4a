#!/bin/sh
# Reads the plain makefiles that Debian packages installed on this machine
# (those the reader tests do not carry as fixtures) with the project
# database and with make -pnrR, and reports the count read exactly alike.
# Usage: compare_makefiles.sh BUILD_DIR [MAKEFILE...]
set -eu
build=${1:?usage: $0 BUILD_DIR [MAKEFILE...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
list=$(mktemp)
trap 'rm -f "$list"' EXIT
if [ $# -gt 0 ]; then
    printf '%s\n' "$@" >"$list"
else
    fixtures=$(awk 'NF >= 3 { print $NF }' "$here/fixtures/gnu/SOURCES")
    find /usr -type f \( -name Makefile -o -name makefile -o -name GNUmakefile -o -name '*.mk' \) \
        -size -300k 2>/dev/null | sort | while read -r f; do
        # Only files a package installed, and none the tests already read.
        dpkg -S "$f" >/dev/null 2>&1 || continue
        printf '%s\n' "$fixtures" | grep -qxF "$f" && continue
        printf '%s\n' "$f"
    done >"$list"
fi
PDB_COMPARE_MAKEFILES="$list" "$build/tests/pdb_tests" \
    --gtest_filter=ReaderGnuMakefiles.ListedMakefilesMatchMake --gtest_brief=1
