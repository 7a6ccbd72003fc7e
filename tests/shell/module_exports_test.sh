#!/usr/bin/env bash
# Checks that a native module exports exactly the expected names and hides
# every other symbol.
# Usage: module_exports_test.sh MODULE EXPORT...
set -u
module=$1
shift
expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
exports=$(nm -D --defined-only "$module" | awk '{ print $NF }' | LC_ALL=C sort) ||
  { echo "FAIL: cannot read $module"; exit 1; }
if [ "$exports" != "$expected" ]; then
  echo "FAIL: $module exports [$(echo $exports)], expected [$(echo $expected)]"
  exit 1
fi
echo "module exports: $module exports exactly $(echo $exports)"
