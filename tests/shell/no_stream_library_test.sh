#!/usr/bin/env bash
# Checks the Windows module's link map: the C++ runtime is linked in, and no
# part of its stream library is (no file streams, no ios_base, no locale
# start-up), so none of that machinery is built in the host's process at load.
# The map is written at link time, so it holds for a stripped DLL too.
# Usage: no_stream_library_test.sh LINK_MAP
set -u
map=$1
[ -s "$map" ] || { echo "FAIL: no link map at $map"; exit 1; }
grep -q 'libstdc++\.a(' "$map" ||
  { echo "FAIL: the map lists no member of the static C++ runtime: not the map of this module"; exit 1; }
found=$(grep -oE 'basic_ofstream|basic_filebuf|basic_ostream|ios_base|libstdc\+\+\.a\((ios_init|fstream-inst|ostream-inst|locale_init|locale_facets)[^)]*\)' "$map" | sort | uniq -c)
if [ -n "$found" ]; then
  echo "FAIL: the stream library is linked in:"
  echo "$found"
  exit 1
fi
echo "ok: no stream library in $map"
