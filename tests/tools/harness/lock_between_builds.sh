#!/usr/bin/env bash
# One run per folder between the two builds: while a run of one build holds a
# run folder (a long script whose transcript is left unread), a run of the
# other build in that folder is refused before anything runs, both ways; and
# once both ended, the folder holds no lock file. Needs the Linux build's
# harness beside the Windows one's (the linux preset's); skipped without it.
# Usage: lock_between_builds.sh EMULATOR WINDOWS_HARNESS WINDOWS_PLUGIN
#                               LINUX_HARNESS LINUX_PLUGIN WORK
set -u
emulator=$1 windows_harness=$2 windows_plugin=$3 linux_harness=$4 linux_plugin=$5 work=$6
if [[ ! -x $linux_harness || ! -f $linux_plugin ]]; then
  echo "lock_between_builds: no Linux build at $linux_harness; skipped"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/files"
cd "$work/files" || exit 1
failed=0
{
  yes 'event 101 "a line of a long scene" 1 2 3' | head -n 20000
  echo exit
} >long.events
printf 'event 101 "short" 0\nexit\n' >short.events
refused='quillmark-host: --run-in run: another run of quillmark-host is using this folder now; wait for it to end or choose another folder'

linux() { "$linux_harness" --plugin "$linux_plugin" "$@"; }
windows() { "$emulator" "$windows_harness" --plugin "$windows_plugin" "$@"; }

# The first build holds the folder while the second tries it.
check() {
  local first=$1 second=$2
  fail() {
    echo "lock_between_builds: $first, then $second: $*" >&2
    failed=1
  }
  rm -f "$work/pipe"
  mkfifo "$work/pipe"
  "$first" --run-in run long.events >"$work/pipe" 2>"$work/$first.errors" &
  local holder=$!
  exec 3<"$work/pipe"
  head -c 1 <&3 >/dev/null
  "$second" --run-in run short.events >"$work/$second.transcript" 2>"$work/$second.errors"
  local status=$?
  [[ $status == 2 ]] || fail "the second run's exit status is $status, not 2"
  grep -qF -- "$refused" "$work/$second.errors" ||
    fail "the second run's error output is '$(cat "$work/$second.errors")'"
  cat <&3 >/dev/null
  exec 3<&-
  wait "$holder" || fail "the first run failed: $(cat "$work/$first.errors")"
  [[ $(ls -A run) == DynPlugins ]] || fail "the run folder holds $(ls -A run)"
}

check linux windows
check windows linux
exit "$failed"
