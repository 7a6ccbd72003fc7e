#!/usr/bin/env bash
# Counting what scripts/test ran: GoogleTest programs count their cases (from
# their XML reports), every other test or check counts as one.

total_passed=0
total_failed=0
failed_names=()

record_failure() {
  total_failed=$((total_failed + 1))
  failed_names+=("$1")
}

# run_check NAME COMMAND...: one check, passed when the command exits 0.
run_check() {
  local name=$1
  shift
  local log
  log=$(mktemp)
  if "$@" >"$log" 2>&1; then
    total_passed=$((total_passed + 1))
    echo "check $name: passed"
  else
    record_failure "$name"
    echo "check $name: FAILED"
    tail -n 40 "$log"
  fi
  rm -f "$log"
}

# gtest_counts XML: prints "tests failures" from a GoogleTest report.
gtest_counts() {
  local head
  head=$(grep -m1 '<testsuites' "$1") || return 1
  local tests failures errors disabled
  tests=$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<<"$head")
  failures=$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<<"$head")
  errors=$(sed -n 's/.* errors="\([0-9]*\)".*/\1/p' <<<"$head")
  disabled=$(sed -n 's/.* disabled="\([0-9]*\)".*/\1/p' <<<"$head")
  [ -n "$tests" ] || return 1
  echo "$((tests - ${disabled:-0})) $((${failures:-0} + ${errors:-0}))"
}

# run_ctest PRESET [CTEST ARGS...]: runs a build's ctest and counts its results
# from ctest's JUnit report; a GoogleTest program counts its cases.
run_ctest() {
  local preset=$1
  shift
  local dir="build/$preset" log junit
  log="$dir/ctest.log"
  junit="$PWD/$dir/ctest-junit.xml"
  rm -rf "$dir/test-results" "$junit"
  # As many at once as the machine has cores: the Windows tests spend much of
  # their time starting Wine.
  (cd "$dir" && ctest -j "$(nproc)" --output-on-failure --output-junit "$junit" "$@") >"$log" 2>&1
  if [ ! -s "$junit" ]; then
    record_failure "$preset: ctest did not run"
    cat "$log"
    return
  fi
  local count index name status counts tests failures any_failed=0
  count=$(xmllint --xpath 'count(//testcase)' "$junit")
  for ((index = 1; index <= count; index++)); do
    name=$(xmllint --xpath "string(//testcase[$index]/@name)" "$junit")
    # run: passed; fail or notrun (a missing program, a skip): failed.
    status=$(xmllint --xpath "string(//testcase[$index]/@status)" "$junit")
    [ "$status" = disabled ] && continue
    [ "$status" = run ] || any_failed=1
    if counts=$(gtest_counts "$dir/test-results/$name.xml" 2>/dev/null); then
      read -r tests failures <<<"$counts"
      if [ "$status" != run ] && [ "$failures" = 0 ]; then failures=1; fi
      total_passed=$((total_passed + tests - failures))
      total_failed=$((total_failed + failures))
      [ "$failures" = 0 ] || failed_names+=("$preset: $name")
      echo "$preset: $name: $((tests - failures)) passed, $failures failed"
    elif [ "$status" = run ]; then
      total_passed=$((total_passed + 1))
      echo "$preset: $name: passed"
    else
      record_failure "$preset: $name"
      echo "$preset: $name: FAILED ($status)"
    fi
  done
  if [ "$any_failed" = 1 ]; then
    echo "---- $preset: ctest output ----"
    cat "$log"
  fi
}

print_summary() {
  if [ "${#failed_names[@]}" -gt 0 ]; then
    echo "failed:"
    printf '  %s\n' "${failed_names[@]}"
  fi
  echo "$total_passed passed, $total_failed failed"
  [ "$total_failed" = 0 ]
}
