#!/usr/bin/env bash
# Checks the Windows module's link map: the C++ runtime is linked in, and of
# it only what the plug-in uses. None of the stream library (no file streams,
# no ios_base, no locale start-up), so none of that machinery is built in the
# host's process at load; no thread library; none of the runtime's terminate
# handler with its demangler and formatted printer; none of the runtime's
# string instantiations, which came with the standard exceptions' messages
# (src/shell/runtime_reports.cpp). The map is written at link time, so it
# holds for a stripped DLL too.
# Usage: link_map_test.sh LINK_MAP
set -u
map=$1
[ -s "$map" ] || { echo "FAIL: no link map at $map"; exit 1; }
grep -q 'libstdc++\.a(' "$map" ||
  { echo "FAIL: the map lists no member of the static C++ runtime: not the map of this module"; exit 1; }
status=0
# refuse WHAT PATTERN: no line of the map matches PATTERN (an extended regex).
refuse() {
  local found
  found=$(grep -oE "$2" "$map" | sort | uniq -c)
  if [ -n "$found" ]; then
    echo "FAIL: linked in, $1:"
    echo "$found"
    status=1
  fi
}
refuse "the stream library" \
  'basic_ofstream|basic_filebuf|basic_ostream|ios_base|libstdc\+\+\.a\((ios_init|fstream-inst|ostream-inst|locale_init|locale_facets)[^)]*\)'
refuse "a thread library" 'libwinpthread[^/ ]*\.a\([^)]*\)|libpthread[^/ ]*\.a\([^)]*\)'
refuse "the runtime's terminate handler or its demangler" \
  'libstdc\+\+\.a\((vterminate|cp-demangle)\.o\)|__cxa_demangle'
refuse "the runtime's standard exceptions with messages, or its strings" \
  'libstdc\+\+\.a\((functexcept|stdexcept|cow-stdexcept|string-inst|cow-string-inst|sso_string|random)\.o\)'
[ "$status" = 0 ] && echo "ok: $map links nothing of the runtime the plug-in does not use"
exit "$status"
