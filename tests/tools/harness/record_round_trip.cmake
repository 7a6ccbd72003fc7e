# A record file through quillmark-host and back: the event script that
# --script-from-record writes (with --script-out) must, run through the
# plug-in with --strict, record the same file again, byte for byte, with no
# warning.
# With ARGS, the scenario's arguments (one per line), a code page named there
# with --encoding is the record's: the script is made and run with it.
# Usage: cmake -DHARNESS=exe [-DEMULATOR=cmd] -DRECORD=file [-DARGS=file]
#              -DWORK=dir -P record_round_trip.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(record_name ${RECORD} NAME)

# Relative paths only, so that the Windows harness under Wine sees the same
# names as the native one.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${RECORD} DESTINATION ${WORK})

function(run_harness what)
  execute_process(
    COMMAND ${EMULATOR} ${HARNESS} ${ARGN}
    WORKING_DIRECTORY ${WORK}
    OUTPUT_FILE ${WORK}/${what}.out
    ERROR_FILE ${WORK}/${what}.err
    RESULT_VARIABLE status)
  file(READ ${WORK}/${what}.err errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${record_name}: ${what} failed (${status}):\n${errors}"
                        "(outputs kept in ${WORK})")
  endif()
  if(errors)
    message(STATUS "${record_name}: ${what}:\n${errors}")
  endif()
endfunction()

set(encoding)
if(DEFINED ARGS AND EXISTS ${ARGS})
  file(STRINGS ${ARGS} args ENCODING UTF-8)
  list(FIND args --encoding at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET args ${at} code_page)
    set(encoding --encoding ${code_page})
  endif()
endif()

run_harness(script ${encoding} --script-from-record ${record_name} --script-out from-record.events)
file(SIZE ${WORK}/script.out printed)
if(NOT printed EQUAL 0)
  message(FATAL_ERROR "${record_name}: with --script-out the script went to the standard output "
                      "as well (outputs kept in ${WORK})")
endif()
run_harness(run ${encoding} --strict --run-in run --record-out again.record from-record.events)

include(${CMAKE_CURRENT_LIST_DIR}/compare_files.cmake)
set(failures "")
compare("the record of the script made from it, again.record," ${RECORD} ${WORK}/again.record)
if(failures)
  message(FATAL_ERROR "${record_name}:${failures}\n(outputs kept in ${WORK})")
endif()
