#!/usr/bin/env bash
# The project's Wine: one quiet 32-bit prefix under build/, and a Wine server
# kept running, so that each Windows program starts in a fraction of a second.
# Sourced by setup.sh (scripts/build, test) and by wine-run.

# quillmark_wine_environment ROOT: Wine's settings for the prefix under ROOT/build.
quillmark_wine_environment() {
  export WINEPREFIX="$1/build/wine-prefix" WINEARCH=win32 WINEDEBUG=-all
}

# quillmark_setup_wine_prefix ROOT: the settings, and the prefix, made once.
quillmark_setup_wine_prefix() {
  quillmark_wine_environment "$1"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$1/build"
    wine wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
}

# quillmark_start_wineserver [SECONDS]: a Wine server that stays SECONDS after
# its last program exits (without SECONDS, until quillmark_stop_wineserver).
# When this starts it (one already running refuses), Wine's own services are
# started here with their output sent nowhere: started later by a program,
# they would inherit and hold its output open, and ctest would wait on it for
# ever.
quillmark_start_wineserver() {
  if wineserver "-p${1:-}" 2>/dev/null; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  fi
}

quillmark_stop_wineserver() {
  wineserver -k 2>/dev/null || true
}
