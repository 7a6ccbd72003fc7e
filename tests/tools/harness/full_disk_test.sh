#!/usr/bin/env bash
# A full disk, for real rather than injected (file_writer_test.cpp injects it
# at every call): the run folder fills up while the plug-in records (a limit
# on the size of the files the harness may write stands in for the disk), and
# --record-out names a file on a small disk of its own (a tmpfs, where this
# test may mount one). Each run fails with a message that says so, the earlier
# record stays byte for byte, and nothing is left beside it or in the
# temporary folder. Natively, or under Wine with EMULATOR.
# Usage: full_disk_test.sh EMULATOR HARNESS PLUGIN WORK   (EMULATOR may be "")
set -u
emulator=$1 harness=$(realpath "$2") plugin=$(realpath "$3") work=$4
rm -rf "$work"
mkdir -p "$work/files" "$work/temp"
cd "$work/files" || exit 1

failed=0
fail() {
  echo "full_disk_test: $*" >&2
  failed=1
}
earlier=$'EventCommand type: 101\r\nString parameter: "old"\r\nNumber parameters:\r\n1: 0\r\n\r\n'
{
  echo 'comment quillmark_start_record'
  yes 'event 101 "a line of a long scene" 1 2 3' | head -n 3000
  echo exit
} >long.events
# ${emulator:+...}: no empty word for a native run.
run() { TMPDIR=$work/temp TEMP=$work/temp TMP=$work/temp ${emulator:+"$emulator"} "$harness" --plugin "$plugin" "$@"; }
# Under Wine, the Wine server starts outside the limit below.
run --version >/dev/null

# A case: its name, the record file kept.txt's folder, the size limit in KiB
# (none: no limit), and what the error output must hold.
check() {
  local name=$1 folder=$2 limit=$3 expected=$4
  mkdir -p "$folder"
  printf '%s' "$earlier" >"$folder/kept.txt"
  chmod 600 "$folder/kept.txt"
  (
    # An ignored SIGXFSZ stays ignored in the harness: a write past the limit
    # then fails, as on a full disk, rather than ending it.
    trap '' XFSZ
    [[ $limit == none ]] || ulimit -f "$limit"
    # The transcript is not a file: the limit would cut it first.
    run --record-out "$folder/kept.txt" long.events >/dev/null 2>"$work/$name.errors"
  )
  local status=$?
  [[ $status == 1 ]] || fail "$name: the exit status is $status, not 1"
  grep -q -- "$expected" "$work/$name.errors" ||
    fail "$name: the error output is '$(cat "$work/$name.errors")', without '$expected'"
  [[ $(cat "$folder/kept.txt"; echo .) == "$earlier." ]] || fail "$name: kept.txt was changed"
  [[ $(ls -A "$folder") == kept.txt ]] || fail "$name: the folder holds $(ls -A "$folder")"
  # Wine keeps a folder of its own there (wine-*).
  local left
  left=$(ls -A "$work/temp" | grep -v '^wine-')
  [[ -z $left ]] || fail "$name: the temporary folder was left: $left"
}

check run-folder-full out 64 "the record file came out cut short"
# A small disk of its own, in a mount namespace of its own so that nothing
# outside sees it; where that cannot be had, the injected full disk stands.
# Not under Wine: the Wine server, outside the namespace, opens the files.
if [[ -z $emulator ]] && unshare --mount --propagation private true 2>/dev/null; then
  mkdir -p small
  export -f run check fail
  export emulator harness plugin work earlier
  unshare --mount --propagation private bash -c '
    mount -t tmpfs -o size=64k tmpfs small || exit 0
    failed=0
    check record-out-disk-full small none "the record could not be written: the disk is full"
    exit $failed' || failed=1
else
  echo "full_disk_test: no tmpfs here (none may be mounted, or under Wine); the full disk of --record-out is injected only"
fi
exit "$failed"
