#!/usr/bin/env bash
# The author's kit as an author meets it: the release zip unpacked into a
# folder whose path has blanks and characters outside ASCII, and its
# rehearsal/quillmark-host.exe run under Wine from another current directory,
# on each shipped example and on a script with a name and text outside ASCII.
# Each run's transcript, error output and exit status must be the native
# harness's on the same script, and the zip's rehearsal/Quillmark.dll must be
# the DLL the Windows tests ran.
# Usage: rehearse_from_zip.sh ZIP NATIVE_HARNESS TESTED_DLL [FOLDER]
#   FOLDER  the folder to unpack into, under a scratch folder
#           (default: "Quillmark rehearsal/scène 場面")
set -uo pipefail
zip=$1 native=$2 tested=$3 folder=${4:-"Quillmark rehearsal/scène 場面"}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine_run=$here/../../scripts/lib/wine-run
# Names outside ASCII reach Wine and the native harness as UTF-8.
export LC_ALL=C.UTF-8

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
kit=$scratch/$folder
mkdir -p "$kit" "$scratch/elsewhere"
if ! (cd "$kit" && cmake -E tar xf "$zip"); then
  echo "cannot unpack $zip"
  exit 1
fi
status=0
if ! cmp "$kit/rehearsal/Quillmark.dll" "$tested"; then
  echo "the zip's rehearsal/Quillmark.dll is not the DLL the Windows tests ran ($tested)"
  status=1
fi

# The runs start in a folder of their own and name the scripts as an author
# would from there: the examples by a relative path into the kit.
cd "$scratch/elsewhere" || exit 1
own_script="場面 café.events"
cp "$here/utf8-text.events" "$own_script"
scripts=("../$folder"/examples/*.events "$own_script")
for script in "${scripts[@]}"; do
  "$native" --strict "$script" >native.out 2>native.err
  native_status=$?
  "$wine_run" "$kit/rehearsal/quillmark-host.exe" --strict "$script" >windows.out 2>windows.err
  windows_status=$?
  if [ "$native_status" != 0 ]; then
    echo "$script: the native harness failed ($native_status); every script here passes --strict:"
    cat native.err
    status=1
  elif [ "$windows_status" != "$native_status" ] || ! cmp -s native.out windows.out || ! cmp -s native.err windows.err; then
    echo "$script: the zip's harness under Wine (exit status $windows_status) differs from the native one:"
    diff -u --text native.out windows.out
    diff -u --text native.err windows.err
    status=1
  else
    echo "$script: the same transcript ($(wc -l <native.out) lines)"
  fi
done
exit "$status"
