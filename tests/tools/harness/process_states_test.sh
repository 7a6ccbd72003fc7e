#!/usr/bin/env bash
# The files a run writes, in every state a process can be put in: a matrix of
# outputs (--record-out, --script-out, the run folder, the transcript in text
# and in JSON) by states (a standard stream closed, a pipe nobody reads, an
# ending signal at a random moment, a file-size or descriptor limit, a full,
# read-only or inode-less disk, a link or an author's file where the harness
# puts its own), each run held to one rule: every file of the output's folder
# is as it was or is the whole new output, nothing else appears or goes, and
# where the output was not made the status is non-zero and the error output
# names the cause. Natively, or under Wine with EMULATOR (the states Wine can
# show).
# Usage: process_states_test.sh EMULATOR HARNESS PLUGIN WORK   (EMULATOR may be "")
set -u
emulator=$1 harness=$(realpath "$2") plugin=$(realpath "$3") work=$(realpath -m "$4")
# 1 in a build with the sanitizers, whose runtime opens descriptors of its own
# to check memory: under a limit on open files it reports its own failures.
sanitized=${5:-0}
rm -rf "$work"
mkdir -p "$work/temp"
cd "$work" || exit 1

failed=0
fail() {
  echo "process_states_test: $*" >&2
  failed=1
}
# ${emulator:+...}: no empty word for a native run.
# With exec_run set, the harness takes the shell's place: a signal sent to a
# run in the background reaches the harness itself.
run() {
  if [[ -n ${exec_run:-} ]]; then
    TMPDIR=$work/temp TEMP=$work/temp TMP=$work/temp exec ${emulator:+"$emulator"} "$harness" "$@"
  fi
  TMPDIR=$work/temp TEMP=$work/temp TMP=$work/temp ${emulator:+"$emulator"} "$harness" "$@"
}
run --version >/dev/null

earlier=$'EventCommand type: 101\r\nString parameter: "old"\r\nNumber parameters:\r\n1: 0\r\n\r\n'
# A record whose script from --script-from-record comes with a warning.
warned=$'EventCommand type: 101\r\nString parameter: "a"\r\nNumber parameters:\r\nb"\r\nNumber parameters:\r\n1: 0\r\n\r\n'
printf '%s' "$warned" >"$work/warned.record"
# A script long enough that a signal finds it mid-run, and a short one.
{
  echo 'comment quillmark_start_record'
  yes 'event 101 "a line of a long scene" 1 2 3' | head -n 4000
  echo exit
} >"$work/long.events"
printf 'comment quillmark_start_record\nevent 101 "short" 1\nexit\n' >"$work/short.events"

# Every entry under a folder: its path, type, link target and content's sum.
snapshot() {
  (cd "$1" && find . -mindepth 1 -printf '%P %y %l %m\n' | sort | while read -r name type rest; do
    if [[ $type == f ]]; then
      echo "$name $type $rest $(sha1sum <"$name" | cut -c1-40)"
    else
      echo "$name $type $rest"
    fi
  done)
}

# The whole new output of each kind, made once in a plain state.
mkdir -p "$work/reference"
(cd "$work/reference" &&
  run --plugin "$plugin" --record-out record.txt "$work/short.events" >transcript.txt &&
  run --plugin "$plugin" --format json "$work/short.events" >transcript.json &&
  run --plugin "$plugin" --record-out long.txt "$work/long.events" >/dev/null &&
  run --script-from-record "$work/warned.record" --script-out script.events 2>/dev/null) ||
  fail "the reference runs failed"

# The files of the matrix's folder for an output of KIND (record, script):
# an earlier output the author keeps at out/kept.txt, the one a run replaces,
# and a file of theirs beside it.
plant() {
  mkdir -p "$work/out"
  find "$work/out" -mindepth 1 -delete
  if [[ $1 == record || $1 == long ]]; then
    printf '%s' "$earlier" >"$work/out/kept.txt"
  else
    { head -n 1 "$work/reference/script.events"; echo exit; } >"$work/out/kept.txt"
  fi
  printf 'an author file\n' >"$work/out/notes.txt"
  before=$(snapshot "$work/out")
}

# Runs the harness for an output of KIND into out/kept.txt, with ARGS after.
run_for() {
  local kind=$1
  shift
  if [[ $kind == record ]]; then
    run --plugin "$plugin" --record-out "$work/out/kept.txt" "$@" "$work/short.events"
  elif [[ $kind == long ]]; then
    run --plugin "$plugin" --record-out "$work/out/kept.txt" "$@" "$work/long.events"
  else
    run --script-from-record "$work/warned.record" --script-out "$work/out/kept.txt" "$@"
  fi
}

# The rule, for the file output of a run: ROW KIND STATUS ERRORS-FILE, with
# the folder as plant left it in $before.
held_to_the_rule() {
  local row=$1 kind=$2 status=$3 errors=$4 after made=no whole
  after=$(snapshot "$work/out")
  if [[ $after != "$before" ]]; then
    whole=$(sha1sum <"$work/reference/$kind.txt" | cut -c1-40)
    # The mode is the earlier file's, kept; the content the whole new one.
    if [[ $after == "$(sed "s|^\(kept.txt f [0-7]*\) .*|\1 $whole|" <<<"$before")" ]]; then
      made=yes
    else
      fail "$row: the folder was changed: before"$'\n'"$before"$'\n'"after"$'\n'"$after"
    fi
  fi
  if [[ $made == no ]]; then
    [[ $status != 0 ]] || fail "$row: nothing was written, and the status is 0"
    [[ $errors == - ]] || grep -q 'quillmark-host: \|^signal ' "$errors" ||
      fail "$row: nothing was written, and the error output names no cause: $(cat "$errors")"
  fi
  local left
  left=$(ls -A "$work/temp" | grep -v '^wine-')
  [[ -z $left ]] || fail "$row: the temporary folder holds $left"
  rm -rf "${work:?}"/temp/*
  echo "$row: $([[ $made == yes ]] && echo written || echo "refused ($status)")"
}
cp "$work/reference/script.events" "$work/reference/script.txt"

# ---- A standard stream closed: no file the harness opens becomes it.

for kind in record script; do
  for stream in 0 1 2; do
    row="$kind-out.stream-$stream-closed"
    plant "$kind"
    errors=$work/$row.errors
    case $stream in
      0) run_for "$kind" <&- >/dev/null 2>"$errors" ;;
      1) run_for "$kind" >&- 2>"$errors" ;;
      2) run_for "$kind" >/dev/null 2>&-; errors=- ;;
    esac
    held_to_the_rule "$row" "$kind" $? "$errors"
    # The new output is what a run in a plain state makes: nothing of a
    # stream in it.
    [[ $(snapshot "$work/out") == "$before" ]] && fail "$row: kept.txt was not written"
  done
done

# ---- The harness's own files, and the author's where it puts them.

# The rule for the run folder: ROW STATUS ERRORS-FILE, with the folder as it
# was in $before: as it was, or with the whole new record added. The record
# file's folder, which a host's install has, may be made on the way.
run_folder_rule() {
  local row=$1 status=$2 errors=$3 after
  after=$(snapshot "$work/run")
  if [[ $after == "$before" || $after == "$(sort <<<"$before"$'\n'"DynPlugins d 755" | sed '/^$/d')" ]]; then
    [[ $status != 0 ]] || fail "$row: nothing was written, and the status is 0"
    grep -q 'quillmark-host: ' "$errors" ||
      fail "$row: nothing was written, and the error output names no cause: $(cat "$errors")"
    echo "$row: refused ($status)"
  elif [[ $after != "$(sort <<<"$before"$'\n'"DynPlugins d 755"$'\n'"DynPlugins/QuillmarkRecord.txt f 644 $(sha1sum <"$work/reference/record.txt" | cut -c1-40)" | sed '/^$/d')" ]]; then
    fail "$row: the run folder was changed: before"$'\n'"$before"$'\n'"after"$'\n'"$after"
  else
    echo "$row: written"
  fi
}

# A file of the author's named as the lock, a link where the plug-in writes:
# each kept, and the run refused.
for planted in lock-file-of-the-author link-at-the-record link-at-the-lock; do
  row="run-in.$planted"
  rm -rf "$work/run"
  mkdir -p "$work/run"
  case $planted in
    lock-file-of-the-author) printf '%s\n' "the author's lock" >"$work/run/quillmark-host.lock" ;;
    link-at-the-record) mkdir "$work/run/DynPlugins" && ln -s nowhere "$work/run/DynPlugins/QuillmarkRecord.txt" ;;
    link-at-the-lock) ln -s "$work/out/notes.txt" "$work/run/quillmark-host.lock" ;;
  esac
  before=$(snapshot "$work/run")
  run --plugin "$plugin" --run-in "$work/run" "$work/short.events" >/dev/null 2>"$work/$row.errors"
  run_folder_rule "$row" $? "$work/$row.errors"
done
# A run folder's lock that a killed run left is taken over and removed.
row=run-in.lock-left-by-a-killed-run
rm -rf "$work/run"
mkdir -p "$work/run"
before=$(snapshot "$work/run")
printf 'quillmark-host: this folder'"'"'s run lock\n' >"$work/run/quillmark-host.lock"
run --plugin "$plugin" --run-in "$work/run" "$work/short.events" >/dev/null 2>"$work/$row.errors"
run_folder_rule "$row" $? "$work/$row.errors"

# The lock file's name, and a name the harness gives its files beside, as
# the output: refused, whatever is there.
for kind in record script; do
  for name in quillmark-host.lock .quillmark-host-0123abcd.new; do
    row="$kind-out.named-$name"
    plant "$kind"
    if [[ $kind == record ]]; then
      rm -rf "$work/run" && mkdir -p "$work/run"
      run --plugin "$plugin" --run-in "$work/run" --record-out "$work/run/$name" "$work/short.events" \
        >/dev/null 2>"$work/$row.errors"
    else
      run --script-from-record "$work/warned.record" --script-out "$work/out/$name" \
        >/dev/null 2>"$work/$row.errors"
    fi
    status=$?
    [[ $status == 2 ]] || fail "$row: the status is $status, not 2"
    grep -q "is the name of a file quillmark-host makes for itself" "$work/$row.errors" ||
      fail "$row: the error output is $(cat "$work/$row.errors")"
    [[ ! -e $work/run/$name && ! -e $work/out/$name ]] || fail "$row: $name was written"
    held_to_the_rule "$row" "$kind" $status "$work/$row.errors"
  done
done

# What killed runs left beside an output (named as the harness names its
# files beside) is cleared by the next run there, and only that.
for kind in record script; do
  row="$kind-out.litter-of-killed-runs"
  plant "$kind"
  printf '%s\n' "the author's" >"$work/out/kept.txt.new"
  before=$(snapshot "$work/out")
  printf 'cut short' >"$work/out/.quillmark-host-0123abcd.new"
  printf 'cut short' >"$work/out/.quillmark-host-fedcba98.new"
  run_for "$kind" >/dev/null 2>"$work/$row.errors"
  held_to_the_rule "$row" "$kind" $? "$work/$row.errors"
done

# ---- Endings: each ending signal at a random moment, a limit on a file's
# size, a signal while the transcript waits on a pipe nobody reads.

# Waits up to 20 s for the process PID to end; answers its status, or 124
# (and kills it) when it hung.
wait_for() {
  local pid=$1 tries=0
  while kill -0 "$pid" 2>/dev/null && ((tries++ < 200)); do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid"
    return 124
  fi
  wait "$pid"
}

for signal in INT TERM HUP XFSZ KILL; do
  for try in 1 2 3; do
    row="long-out.$signal-at-a-random-moment-$try"
    plant long
    exec_run=1 run_for long >/dev/null 2>"$work/$row.errors" &
    pid=$!
    # A run takes about a tenth of a second here: from its start to its end.
    sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
    kill -"$signal" "$pid" 2>/dev/null
    wait_for "$pid"
    status=$?
    [[ $status == 124 ]] && fail "$row: the run did not end"
    # Sent before the harness set its handlers up: ended by the signal
    # itself, before it made anything (the rule below sees the folder).
    if [[ $status == $((128 + $(kill -l "$signal"))) && ! -s $work/$row.errors ]]; then
      echo "signal $signal" >"$work/$row.errors"
    fi
    if [[ $signal == KILL ]]; then
      # Nothing is undone; the next run there clears what is recognised as
      # the harness's own (its file beside, the temporary folder) and only that.
      run_for long >/dev/null 2>"$work/$row.next.errors"
      status=$?
      [[ $status == 0 ]] || fail "$row: the next run failed ($status): $(cat "$work/$row.next.errors")"
    fi
    held_to_the_rule "$row" long "$status" "$work/$row.errors"
  done
done

for limit in 1 8 64 400; do
  row="long-out.file-size-limit-${limit}k"
  plant long
  (ulimit -f "$limit" && run_for long) >/dev/null 2>"$work/$row.errors"
  status=$?
  [[ $status == 1 ]] || fail "$row: the status is $status, not 1"
  grep -q "ulimit -f" "$work/$row.errors" || fail "$row: the limit is not named: $(cat "$work/$row.errors")"
  held_to_the_rule "$row" long "$status" "$work/$row.errors"
done
# The transcript in a file, cut by the limit: the run stops and says so.
for format in text json; do
  row="transcript-$format.file-size-limit"
  plant long
  (ulimit -f 8 && run_for long --format "$format") >"$work/$row.out" 2>"$work/$row.errors"
  status=$?
  [[ $status == 1 ]] || fail "$row: the status is $status, not 1"
  grep -q "the transcript could not be written" "$work/$row.errors" ||
    fail "$row: the error output is $(cat "$work/$row.errors")"
  held_to_the_rule "$row" long "$status" "$work/$row.errors"
done

# The transcript a pipe nobody reads (held open, so that it fills), and an
# interrupt: what the run made is removed first, and the run ends at once.
mkfifo "$work/unread"
exec 7<>"$work/unread"
for signal in INT TERM HUP; do
  for format in text json; do
    row="transcript-$format.blocked-pipe-$signal"
    plant long
    exec_run=1 run_for long --format "$format" >"$work/unread" 2>"$work/$row.errors" &
    pid=$!
    sleep 1
    kill -"$signal" "$pid"
    wait_for "$pid"
    status=$?
    [[ $status == 124 ]] && fail "$row: the run waited on the pipe for good"
    held_to_the_rule "$row" long "$status" "$work/$row.errors"
    # Emptied for the next row.
    timeout 1 cat <&7 >/dev/null
  done
done
exec 7>&-

# ---- Inputs with bounds: a script or record that never ends, or larger than
# any real one, is refused while it is read, its size named.

truncate -s 20G "$work/sparse.events"
for input in /dev/zero "$work/sparse.events"; do
  for kind in record script; do
    row="$kind-out.input-${input##*/}"
    plant "$kind"
    if [[ $kind == record ]]; then
      run --plugin "$plugin" --record-out "$work/out/kept.txt" "$input" >/dev/null 2>"$work/$row.errors"
    else
      run --script-from-record "$input" --script-out "$work/out/kept.txt" >/dev/null 2>"$work/$row.errors"
    fi
    status=$?
    grep -q "is larger than 67108864 bytes (64 MiB), the most quillmark-host reads" "$work/$row.errors" ||
      fail "$row: the size is not named: $(cat "$work/$row.errors")"
    held_to_the_rule "$row" "$kind" $status "$work/$row.errors"
  done
done
rm -f "$work/sparse.events"

# ---- Limits and disks: the plug-in's record, or the output, cannot be made.

# A limit on open files at each level from where nothing loads to where all
# fits: every run writes the whole output or fails and says why. The build
# without the sanitizers runs these rows.
limits=(5 6 7 8 9 10 12)
if [[ $sanitized == 1 ]]; then
  echo "the open-file limits: not with the sanitizers, which need descriptors of their own"
  limits=()
fi
for kind in record script; do
  for limit in "${limits[@]}"; do
    row="$kind-out.open-file-limit-$limit"
    plant "$kind"
    # The streams opened before the limit is set.
    (ulimit -n "$limit" && run_for "$kind") >/dev/null 2>"$work/$row.errors"
    held_to_the_rule "$row" "$kind" $? "$work/$row.errors"
  done
done
for limit in "${limits[@]}"; do
  row="run-in.open-file-limit-$limit"
  rm -rf "$work/run" && mkdir -p "$work/run"
  before=$(snapshot "$work/run")
  (ulimit -n "$limit" && run --plugin "$plugin" --run-in "$work/run" "$work/short.events") \
    >/dev/null 2>"$work/$row.errors"
  run_folder_rule "$row" $? "$work/$row.errors"
done

# A disk of its own for the run folder and for the output's folder, in a
# mount namespace of its own so that nothing outside sees it: without room
# for another file, read-only where the plug-in writes, full. Not under Wine:
# the Wine server, outside the namespace, opens the files.
if [[ -z $emulator ]] && unshare --mount --propagation private true 2>/dev/null; then
  export -f run run_for plant snapshot held_to_the_rule run_folder_rule fail
  export emulator harness plugin work earlier
  unshare --mount --propagation private bash -c '
    failed=0
    mkdir -p "$work/run"
    # The folder itself, the lock and DynPlugins: no room for the record.
    mount -t tmpfs -o size=1m,nr_inodes=3 tmpfs "$work/run" || exit 0
    before=$(snapshot "$work/run")
    run --plugin "$plugin" --run-in "$work/run" "$work/short.events" >/dev/null 2>"$work/e1"
    run_folder_rule run-in.no-room-for-a-file $? "$work/e1"
    grep -q "made no record file: there is no room for a new file" "$work/e1" ||
      fail "run-in.no-room-for-a-file: the cause is not named: $(cat "$work/e1")"
    umount "$work/run"
    rm -rf "$work/run" && mkdir -p "$work/run/DynPlugins"
    mount --bind "$work/run/DynPlugins" "$work/run/DynPlugins" &&
      mount -o remount,bind,ro "$work/run/DynPlugins" || exit "$failed"
    before=$(snapshot "$work/run")
    run --plugin "$plugin" --run-in "$work/run" "$work/short.events" >/dev/null 2>"$work/e2"
    run_folder_rule run-in.read-only-record-folder $? "$work/e2"
    grep -q "made no record file: cannot make DynPlugins/QuillmarkRecord.txt: the file system is read-only" "$work/e2" ||
      fail "run-in.read-only-record-folder: the cause is not named: $(cat "$work/e2")"
    umount "$work/run/DynPlugins"
    for kind in record script; do
      for state in no-room-for-a-file:size=1m,nr_inodes=3 full:size=64k read-only:size=1m; do
        row="$kind-out.${state%%:*}"
        mount -t tmpfs -o "${state#*:}" tmpfs "$work/out" || continue
        plant "$kind"
        [[ $row == *full ]] && cat /dev/zero >"$work/out/filler" 2>/dev/null
        [[ $row == *read-only ]] && mount -o remount,ro "$work/out"
        before=$(snapshot "$work/out")
        run_for "$kind" >/dev/null 2>"$work/$row.errors"
        held_to_the_rule "$row" "$kind" $? "$work/$row.errors"
        umount "$work/out"
      done
    done
    exit "$failed"' || failed=1
else
  echo "process_states_test: no mount namespace here (or under Wine); the full, read-only and inode-less disks are left to file_writer_test's injected faults"
fi

exit "$failed"
