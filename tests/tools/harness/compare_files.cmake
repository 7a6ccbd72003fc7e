# Byte-for-byte comparison of what a harness run wrote with the expected
# file, for the harness's test scripts (run_scenario.cmake, paths_test.cmake,
# record_round_trip.cmake): a difference is added to the caller's failures,
# and shown as a unified diff where diff is at hand.
find_program(diff_program diff)

# compare(WHAT EXPECTED ACTUAL): appends to failures in the caller's scope
# when ACTUAL is missing or its bytes are not EXPECTED's.
function(compare what expected actual)
  if(NOT EXISTS ${actual})
    set(failures "${failures}\n${what} is missing: ${actual}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${actual}
    RESULT_VARIABLE differ OUTPUT_QUIET ERROR_QUIET)
  if(NOT differ EQUAL 0)
    set(failures "${failures}\n${what} differs from ${expected}" PARENT_SCOPE)
    if(diff_program)
      execute_process(COMMAND ${diff_program} -u --text ${expected} ${actual})
    endif()
  endif()
endfunction()
