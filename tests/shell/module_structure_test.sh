#!/usr/bin/env bash
# Checks the built Windows module as the host's loader will see it: PE32 for
# i386, named Quillmark.dll, exactly the expected undecorated exports,
# linkVersion a writable 4-byte item holding 03 00 00 00, and imports from
# system DLLs only (the C++ runtime is linked in).
# Usage: module_structure_test.sh DLL OBJDUMP EXPORT...
set -u
dll=$1 objdump=$2
shift 2
expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

headers=$("$objdump" -p "$dll") || { echo "FAIL: cannot read $dll"; exit 1; }

grep -q 'file format pei-i386' <<<"$headers" || fail "not an i386 PE image"
grep -Eq '^Magic[[:space:]]+010b' <<<"$headers" || fail "not PE32 (optional header magic 010b)"
grep -Eq '^Characteristics.*' <<<"$headers" && {
  characteristics=$(awk '/^Characteristics/ { print $2; exit }' <<<"$headers")
  (( characteristics & 0x2000 )) || fail "the image is not marked as a DLL"
}
grep -Eq '^Name[[:space:]]+[0-9a-f]+ Quillmark\.dll$' <<<"$headers" ||
  fail "the export directory does not name the module Quillmark.dll"

exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
               on && /^\t\[/ { print $NF; next }
               on { on = 0 }' <<<"$headers" | LC_ALL=C sort)
[ "$exports" = "$expected" ] || fail "exports are [$(echo $exports)], expected [$(echo $expected)]"

imports=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$headers" | LC_ALL=C sort -u)
for import in $imports; do
  case "$import" in
    kernel32.dll | msvcrt.dll) ;;
    *) fail "imports $import: only system DLLs may be needed beside the module" ;;
  esac
done

# linkVersion: find its RVA in the export address table, then the section holding it.
image_base=$(awk '/^ImageBase/ { print $2; exit }' <<<"$headers")
index=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
             on && $NF == "linkVersion" { gsub(/[\[\]]/, "", $2); print $2; exit }' <<<"$headers")
rva=$(awk -v want="$index" '/^Export Address Table -- Ordinal Base/ { on = 1; next }
        on && /Export RVA/ { gsub(/[\[\]]/, "", $1); if ($1 + 0 == want + 0) { print $(NF - 2); exit } }' \
        <<<"$headers")
if [ -z "$image_base" ] || [ -z "$rva" ]; then
  fail "cannot find linkVersion in the export address table"
else
  address=$(( 0x$image_base + 0x$rva ))
  sections=$("$objdump" -h "$dll")
  name='' flags=''
  while read -r idx sname size vma _; do
    [[ $idx =~ ^[0-9]+$ ]] || continue
    read -r sflags
    if (( address >= 0x$vma && address + 4 <= 0x$vma + 0x$size )); then
      name=$sname flags=$sflags
      break
    fi
  done < <("$objdump" -h "$dll")
  [ -n "$name" ] || fail "linkVersion lies in no section"
  grep -q 'READONLY' <<<"$flags" && fail "linkVersion lies in a read-only section ($name)"
  grep -q 'DATA' <<<"$flags" || fail "linkVersion lies in section $name, which holds no data"
  bytes=$("$objdump" -s -j "$name" --start-address=$address --stop-address=$((address + 4)) "$dll" |
    awk '/^ [0-9a-f]+ / { print $2; exit }')
  [ "$bytes" = "03000000" ] || fail "linkVersion holds '$bytes', expected 03000000"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures structural check(s) failed for $dll"
  exit 1
fi
echo "module structure: $dll is a PE32 i386 DLL named Quillmark.dll exporting $(echo $exports)"
