# Runs one event script through quillmark-host and compares what comes out
# with the expected files beside the script, byte for byte:
#   NAME.transcript  the transcript (standard output); none means empty
#   NAME.record      the record file; none means no record file may exist
#   NAME.error       the error output; when present the harness must fail
# With EXPECTED_ERROR (a regular expression) the harness must fail with an
# error output matching it instead, and its transcript must be empty or, with
# EXPECTED_TRANSCRIPT (a regular expression), match that.
# Usage: cmake -DHARNESS=exe [-DEMULATOR=cmd] -DSCRIPT=file -DWORK=dir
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
set(plugin_args)
if(DEFINED PLUGIN)
  if(EXISTS ${PLUGIN})
    file(COPY ${PLUGIN} DESTINATION ${WORK})
    get_filename_component(PLUGIN ${PLUGIN} NAME)
  endif()
  set(plugin_args --plugin ${PLUGIN})
endif()

execute_process(
  COMMAND ${EMULATOR} ${HARNESS} ${plugin_args} --run-in run ${script_name}
  WORKING_DIRECTORY ${WORK}
  OUTPUT_FILE ${WORK}/transcript
  ERROR_FILE ${WORK}/errors
  RESULT_VARIABLE status)

set(failures "")
find_program(diff_program diff)

function(compare what expected actual)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${actual}
    RESULT_VARIABLE differ OUTPUT_QUIET ERROR_QUIET)
  if(NOT differ EQUAL 0)
    set(failures "${failures}\n${what} differs from ${expected}" PARENT_SCOPE)
    if(diff_program)
      execute_process(COMMAND ${diff_program} -u --text ${expected} ${actual})
    endif()
  endif()
endfunction()

set(empty ${WORK}/empty)
file(WRITE ${empty} "")
set(record ${WORK}/run/DynPlugins/QuillmarkRecord.txt)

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
elseif(EXISTS ${expected_base}.error)
  if(status EQUAL 0)
    string(APPEND failures "\nthe harness succeeded; it should have failed")
  endif()
  compare("the error output" ${expected_base}.error ${WORK}/errors)
  if(EXISTS ${expected_base}.transcript)
    compare("the transcript" ${expected_base}.transcript ${WORK}/transcript)
  else()
    compare("the transcript" ${empty} ${WORK}/transcript)
  endif()
else()
  if(NOT status EQUAL 0)
    file(READ ${WORK}/errors errors)
    string(APPEND failures "\nthe harness failed (${status}):\n${errors}")
  endif()
  compare("the transcript" ${expected_base}.transcript ${WORK}/transcript)
  compare("the error output" ${empty} ${WORK}/errors)
  if(EXISTS ${expected_base}.record)
    if(EXISTS ${record})
      compare("the record file" ${expected_base}.record ${record})
    else()
      string(APPEND failures "\nno record file was written")
    endif()
  elseif(EXISTS ${record})
    string(APPEND failures "\na record file was written; none was expected")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "scenario ${script_name}:${failures}\n(outputs kept in ${WORK})")
endif()
