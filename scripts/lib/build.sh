#!/usr/bin/env bash
# Configures and builds one CMake preset, its output in build/PRESET.*.log;
# on failure it says which step failed and shows the end of that step's log.
# Sourced by scripts/build, test, bench and fuzz.

# quillmark_build_preset [--target TARGET] PRESET [CONFIGURE ARGS...]
quillmark_build_preset() {
  local target=()
  if [ "$1" = --target ]; then
    target=(--target "$2")
    shift 2
  fi
  local preset=$1
  shift
  local log="build/$preset.configure.log"
  mkdir -p build
  if cmake --preset "$preset" "$@" >"$log" 2>&1; then
    log="build/$preset.build.log"
    cmake --build --preset "$preset" "${target[@]}" >"$log" 2>&1 && return 0
    echo "build $preset failed; the end of $log:"
  else
    echo "configure $preset failed; the end of $log:"
  fi
  tail -n 40 "$log"
  return 1
}
