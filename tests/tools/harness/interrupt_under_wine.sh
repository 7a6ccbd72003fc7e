#!/usr/bin/env bash
# Interrupts under Wine, as a shell or a terminal sends them: Wine hands a
# SIGINT of the Windows harness's process to the console's control handler as
# Ctrl-C, and the harness has SIGTERM and SIGHUP sent on as SIGINT. For each,
# during a long script the run stops, the transcript ends with the
# interrupted line, the file beside --record-out's is removed and
# --record-out's file is as it was. (Wine sets TEMP from its registry, shared
# by every test: that the temporary folder goes is checked where a test can
# give it a folder of its own, sudden_end_test.cpp.) Wine reports
# STATUS_CONTROL_C_EXIT to Linux by its low byte.
# Usage: interrupt_under_wine.sh EMULATOR HARNESS PLUGIN WORK
set -u
emulator=$1 harness=$2 plugin=$3 work=$4
rm -rf "$work"
failed=0
earlier=$'EventCommand type: 101\r\nString parameter: "old"\r\nNumber parameters:\r\n1: 0\r\n\r\n'

# One interrupt: the signal's name.
check() {
  local signal=$1 folder=$work/$1
  fail() {
    echo "interrupt_under_wine: SIG$signal: $*" >&2
    failed=1
  }
  mkdir -p "$folder/files"
  cd "$folder/files" || exit 1
  printf '%s' "$earlier" >kept.txt
  {
    echo 'comment quillmark_start_record'
    yes 'event 101 "a line of a long scene" 1 2 3' | head -n 20000
    echo exit
  } >interrupted-under-wine.events

  # Unread, the pipe fills and holds the harness until it is interrupted.
  mkfifo "$folder/transcript-pipe"
  "$emulator" "$harness" --plugin "$plugin" --record-out kept.txt interrupted-under-wine.events \
    >"$folder/transcript-pipe" 2>"$folder/errors" &
  local harness_pid=$!
  exec 3<"$folder/transcript-pipe"
  head -c 1 <&3 >"$folder/transcript"
  # The signal goes to the harness's own process, as a terminal's or kill's
  # would, not to the script that runs Wine.
  local target
  target=$(pgrep -P "$harness_pid" -f 'quillmark-host' | head -n 1)
  kill -"$signal" "${target:-$harness_pid}"
  cat <&3 >>"$folder/transcript"
  exec 3<&-
  wait "$harness_pid"
  local status=$?

  [[ $status == 58 ]] || fail "the exit status is $status, not 58 (0xC000013A)"
  local last
  last=$(tail -n 1 "$folder/transcript")
  [[ $last == 'interrupted: the run stopped here' ]] || fail "the last line is '$last'"
  grep -q 'quillmark-host: interrupted; the steps after it did not run' "$folder/errors" ||
    fail "the error output does not say it was interrupted: $(cat "$folder/errors")"
  local files
  files=$(LC_ALL=C ls -A)
  [[ $files == $'interrupted-under-wine.events\nkept.txt' ]] || fail "the folder holds ${files//$'\n'/ }"
  [[ $(cat kept.txt; echo .) == "$earlier." ]] || fail "kept.txt was changed"
}

for signal in INT TERM HUP; do check "$signal"; done
exit "$failed"
