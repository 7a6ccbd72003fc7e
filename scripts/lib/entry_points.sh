#!/usr/bin/env bash
# The host entry points of a build, read by cmake/EntryPoints.cmake, the one
# reading of an address. Sourced by scripts/build, test and bench.

quillmark_entry_points_reader="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/cmake/EntryPoints.cmake"

# quillmark_read_entry_points [PRESET]: reads QUILLMARK_RELEASE_STRING_ENTRY and
# QUILLMARK_SET_STRING_ENTRY from the environment, or from configure preset
# PRESET in CMakePresets.json. Prints both in canonical form on one line
# ("0x2F000000 0x2F000040"), nothing when neither is given; when they are
# refused, prints every fault in them to stderr and returns 1.
quillmark_read_entry_points() {
  local args=() out err status=0
  [ $# = 0 ] || args=(-DQUILLMARK_PRESET="$1")
  err=$(mktemp)
  out=$(cmake "${args[@]}" -P "$quillmark_entry_points_reader" 2>"$err") || status=1
  [ -s "$err" ] && status=1
  cat "$err" >&2
  rm -f "$err"
  [ "$status" = 0 ] && [ -n "$out" ] && echo "$out"
  return "$status"
}
