# Runs one event script through quillmark-host and compares what comes out
# with the expected files beside the script, byte for byte:
#   NAME.transcript  the transcript (standard output); none means empty
#   NAME.error       the error output; none means empty
#   NAME.record      the record file; none means no record file may exist
#   NAME.status      the exit status; none means 0, or not 0 when NAME.error exists
#   NAME.args        more command-line arguments, one per line, put before the
#                    script; a file named there that lies beside the script is
#                    copied with it, and the file of --record-out (either
#                    form) must equal NAME.record
# With EXPECTED_ERROR (a regular expression) the harness must fail with an
# error output matching it instead, and its transcript must be empty or, with
# EXPECTED_TRANSCRIPT (a regular expression), match that.
# Usage: cmake -DHARNESS=exe [-DEMULATOR=cmd] -DSCRIPT=file -DWORK=dir
#              -DRECORD_FILE=path (where the plug-in writes it, relative to the run folder)
#              [-DPLUGIN=path] [-DEXPECTED_ERROR=regex [-DEXPECTED_TRANSCRIPT=regex]]
#              -P run_scenario.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(script_name ${SCRIPT} NAME)
get_filename_component(stem ${SCRIPT} NAME_WE)
get_filename_component(script_dir ${SCRIPT} DIRECTORY)
set(expected_base ${script_dir}/${stem})

# Relative paths only, so that the Windows harness under Wine sees the same
# names, and prints the same messages, as the native one.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SCRIPT} DESTINATION ${WORK})
set(extra_args)
set(record_out)
if(EXISTS ${expected_base}.args)
  file(STRINGS ${expected_base}.args extra_args ENCODING UTF-8)
  set(previous)
  foreach(arg ${extra_args})
    if(EXISTS ${script_dir}/${arg} AND NOT IS_DIRECTORY ${script_dir}/${arg})
      file(COPY ${script_dir}/${arg} DESTINATION ${WORK})
    endif()
    if(previous STREQUAL "--record-out")
      set(record_out ${WORK}/${arg})
    elseif(arg MATCHES "^--record-out=(.+)$")
      set(record_out ${WORK}/${CMAKE_MATCH_1})
    endif()
    set(previous ${arg})
  endforeach()
endif()
if(DEFINED PLUGIN)
  if(EXISTS ${PLUGIN})
    file(COPY ${PLUGIN} DESTINATION ${WORK})
    get_filename_component(PLUGIN ${PLUGIN} NAME)
  endif()
  list(APPEND extra_args --plugin ${PLUGIN})
endif()

execute_process(
  COMMAND ${EMULATOR} ${HARNESS} ${extra_args} --run-in run ${script_name}
  WORKING_DIRECTORY ${WORK}
  OUTPUT_FILE ${WORK}/transcript
  ERROR_FILE ${WORK}/errors
  RESULT_VARIABLE status)
# Kept beside the outputs, so that scripts/update-scenarios can take them over.
file(WRITE ${WORK}/status "${status}\n")

set(failures "")
include(${CMAKE_CURRENT_LIST_DIR}/compare_files.cmake)

# Compares a file that may be missing with the expected one, where a missing
# expected file means that none may exist.
function(compare_record what expected actual)
  if(EXISTS ${expected})
    if(EXISTS ${actual})
      compare("${what}" ${expected} ${actual})
    else()
      set(failures "${failures}\nno ${what} was written" PARENT_SCOPE)
    endif()
  elseif(EXISTS ${actual})
    set(failures "${failures}\na ${what} was written; none was expected" PARENT_SCOPE)
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(empty ${WORK}/empty)
file(WRITE ${empty} "")

if(DEFINED EXPECTED_ERROR)
  file(READ ${WORK}/errors errors)
  if(status EQUAL 0)
    string(APPEND failures "\nthe harness succeeded; it should have refused")
  endif()
  if(NOT errors MATCHES "${EXPECTED_ERROR}")
    string(APPEND failures "\nthe error output does not match '${EXPECTED_ERROR}':\n${errors}")
  endif()
  if(DEFINED EXPECTED_TRANSCRIPT)
    file(READ ${WORK}/transcript transcript)
    if(NOT transcript MATCHES "${EXPECTED_TRANSCRIPT}")
      string(APPEND failures
        "\nthe transcript does not match '${EXPECTED_TRANSCRIPT}':\n${transcript}")
    endif()
  else()
    compare("the transcript" ${empty} ${WORK}/transcript)
  endif()
else()
  if(EXISTS ${expected_base}.status)
    file(STRINGS ${expected_base}.status expected_status)
    if(NOT status STREQUAL expected_status)
      string(APPEND failures "\nthe exit status is ${status}, not ${expected_status}")
    endif()
  elseif(EXISTS ${expected_base}.error)
    if(status EQUAL 0)
      string(APPEND failures "\nthe harness succeeded; it should have failed")
    endif()
  elseif(NOT status EQUAL 0)
    file(READ ${WORK}/errors errors)
    string(APPEND failures "\nthe harness failed (${status}):\n${errors}")
  endif()
  foreach(output transcript error)
    set(expected ${expected_base}.${output})
    if(NOT EXISTS ${expected})
      set(expected ${empty})
    endif()
    set(actual ${WORK}/transcript)
    if(output STREQUAL "error")
      set(actual ${WORK}/errors)
    endif()
    compare("the ${output} output" ${expected} ${actual})
  endforeach()
  compare_record("record file" ${expected_base}.record ${WORK}/run/${RECORD_FILE})
  if(record_out)
    compare_record("kept record file" ${expected_base}.record ${record_out})
  endif()
endif()

# The same run again as JSON Lines, checked against the transcript; also when
# nothing ran (--check, the scripts refused), but not for a run that a step
# stopped or a crash ended (those are the sudden-end tests'), and not for
# what is no run (--help, --version, --script-from-record write text either way).
file(READ ${WORK}/errors text_errors)
if(NOT text_errors MATCHES "stopped there" AND NOT extra_args MATCHES "^(--help|/\\?|--version|--script-from-record)")
  find_program(python3 python3 REQUIRED)
  # The JSON run keeps its record file afresh, as the first run did.
  if(record_out)
    file(REMOVE ${record_out})
  endif()
  execute_process(
    COMMAND ${EMULATOR} ${HARNESS} ${extra_args} --format json --run-in run-json ${script_name}
    WORKING_DIRECTORY ${WORK}
    OUTPUT_FILE ${WORK}/json
    ERROR_FILE ${WORK}/json-errors
    RESULT_VARIABLE json_status)
  if(NOT json_status STREQUAL status)
    string(APPEND failures "\nwith --format json the exit status is ${json_status}, not ${status}")
  endif()
  execute_process(
    COMMAND ${python3} ${CMAKE_CURRENT_LIST_DIR}/check_json.py ${WORK}/transcript ${WORK}/json
            ${status} ${WORK}/json-errors
    OUTPUT_VARIABLE json_failures
    RESULT_VARIABLE json_differs)
  if(NOT json_differs EQUAL 0)
    string(APPEND failures "\nthe JSON Lines disagree with the transcript:\n${json_failures}")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "scenario ${script_name}:${failures}\n(outputs kept in ${WORK})")
endif()
