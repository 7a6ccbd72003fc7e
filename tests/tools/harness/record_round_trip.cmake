# A record file through quillmark-host and back: the event script that
# --script-from-record makes of it must, run through the plug-in, record the
# same file again, byte for byte.
# Usage: cmake -DHARNESS=exe [-DEMULATOR=cmd] -DRECORD=file -DWORK=dir
#              -P record_round_trip.cmake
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

run_harness(script --script-from-record ${record_name})
file(RENAME ${WORK}/script.out ${WORK}/from-record.events)
run_harness(run --run-in run --record-out again.record from-record.events)

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${RECORD} ${WORK}/again.record
  RESULT_VARIABLE differ OUTPUT_QUIET ERROR_QUIET)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${record_name}: the script made from it records another file, or none: "
                      "again.record (outputs kept in ${WORK})")
endif()
