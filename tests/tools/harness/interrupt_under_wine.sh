#!/usr/bin/env bash
# Ctrl-C under Wine: Wine hands a SIGINT of the Windows harness's process to
# the console's control handler as Ctrl-C, as a console does. During a long
# script the run stops, the transcript ends with the interrupted line, the file
# beside --record-out's is removed and --record-out's file is as it was. (Wine
# sets TEMP from its registry, shared by every test: that the temporary folder
# goes is checked where a test can give it a folder of its own,
# sudden_end_test.cpp.) Wine reports STATUS_CONTROL_C_EXIT to Linux by its
# low byte.
# Usage: interrupt_under_wine.sh EMULATOR HARNESS PLUGIN WORK
set -u
emulator=$1 harness=$2 plugin=$3 work=$4
rm -rf "$work"
mkdir -p "$work/files"
cd "$work/files" || exit 1

fail() {
  echo "interrupt_under_wine: $*" >&2
  failed=1
}
failed=0
earlier=$'EventCommand type: 101\r\nString parameter: "old"\r\nNumber parameters:\r\n1: 0\r\n\r\n'
printf '%s' "$earlier" >kept.txt
{
  echo 'comment quillmark_start_record'
  yes 'event 101 "a line of a long scene" 1 2 3' | head -n 20000
  echo exit
} >interrupted-under-wine.events

# Unread, the pipe fills and holds the harness until it is interrupted.
mkfifo "$work/transcript-pipe"
"$emulator" "$harness" --plugin "$plugin" --record-out kept.txt interrupted-under-wine.events \
  >"$work/transcript-pipe" 2>"$work/errors" &
harness_pid=$!
exec 3<"$work/transcript-pipe"
head -c 1 <&3 >"$work/transcript"
kill -INT "$harness_pid"
cat <&3 >>"$work/transcript"
wait "$harness_pid"
status=$?

[[ $status == 58 ]] || fail "the exit status is $status, not 58 (0xC000013A)"
last=$(tail -n 1 "$work/transcript")
[[ $last == 'interrupted: the run stopped here' ]] || fail "the last line is '$last'"
grep -q 'quillmark-host: interrupted; the steps after it did not run' "$work/errors" ||
  fail "the error output does not say it was interrupted: $(cat "$work/errors")"
files=$(LC_ALL=C ls -A)
[[ $files == $'interrupted-under-wine.events\nkept.txt' ]] || fail "the folder holds ${files//$'\n'/ }"
[[ $(cat kept.txt; echo .) == "$earlier." ]] || fail "kept.txt was changed"
exit "$failed"
