# The entry points of the host's two string routines: the one reading of the
# addresses a builder gives, for the CMake configure (included) and for
# scripts/build, which checks the environment before any build step:
#   cmake [-DQUILLMARK_PRESET=NAME] -P cmake/EntryPoints.cmake
# reads QUILLMARK_RELEASE_STRING_ENTRY and QUILLMARK_SET_STRING_ENTRY from the
# environment (or from the cache variables of configure preset NAME in
# CMakePresets.json) and prints both in canonical form on stdout, nothing when
# neither is given; or prints on stderr, and only there, why they are refused.
# Canonical form: 0x and 8 upper-case hex digits, as the code receives it.

set(QUILLMARK_ENTRY_POINT_FORMS
  "0x followed by 1 to 8 hex digits (either case), or a decimal number without a leading zero, from 0x00010000 (65536) to 0xFFFFFFFF")

# quillmark_read_address(NAME VALUE OUT ERROR): reads VALUE, given as variable
# NAME; sets OUT to the canonical form and ERROR to "", or OUT to "" and ERROR
# to a message that names NAME, quotes VALUE and says what is accepted.
function(quillmark_read_address name value out error)
  set(${out} "" PARENT_SCOPE)
  set(accepted "Accepted: ${QUILLMARK_ENTRY_POINT_FORMS}.")
  if(value MATCHES "^0[xX]([0-9a-fA-F]+)$")
    set(digits "${CMAKE_MATCH_1}")
    string(LENGTH "${digits}" length)
    if(length GREATER 8)
      set(${error} "${name}='${value}' has more than 8 hex digits. ${accepted}" PARENT_SCOPE)
      return()
    endif()
    math(EXPR number "0x${digits}")
  elseif(value MATCHES "^(0|[1-9][0-9]*)$")
    string(LENGTH "${value}" length)
    # More than 10 digits is beyond 32 bits, and may be beyond CMake's 64-bit arithmetic.
    if(length GREATER 10)
      set(number 4294967296)
    else()
      math(EXPR number "${value}")
    endif()
  else()
    set(message "${name}='${value}' is not an address. ${accepted}")
    # Disassemblers print addresses as bare hex digits, often with leading
    # zeros or a trailing h: say how to write that, when it would be accepted.
    if(value MATCHES "^([0-9a-fA-F]+)[hH]?$")
      set(suggestion "0x${CMAKE_MATCH_1}")
      quillmark_read_address("${name}" "${suggestion}" suggested suggestion_error)
      if(suggested)
        string(APPEND message " If ${value} is hexadecimal, write ${suggestion}.")
      endif()
    endif()
    set(${error} "${message}" PARENT_SCOPE)
    return()
  endif()
  if(number GREATER 4294967295)
    set(${error} "${name}='${value}' is beyond 32 bits. ${accepted}" PARENT_SCOPE)
    return()
  endif()
  math(EXPR hex "${number}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(TOUPPER "${hex}" hex)
  string(LENGTH "${hex}" length)
  math(EXPR padding "8 - ${length}")
  string(REPEAT "0" ${padding} zeros)
  set(canonical "0x${zeros}${hex}")
  if(number LESS 65536)
    set(${error}
      "${name}='${value}' (${canonical}) lies in the first 64 KiB, which Windows never maps. ${accepted}"
      PARENT_SCOPE)
    return()
  endif()
  set(${out} "${canonical}" PARENT_SCOPE)
  set(${error} "" PARENT_SCOPE)
endfunction()

# quillmark_read_entry_points(RELEASE SET PREFIX): reads the two entry points,
# both given or neither. Sets PREFIX_RELEASE and PREFIX_SET to their canonical
# forms ("" when neither is given) and PREFIX_ERROR to every problem found, one
# line each ("" when there is none).
function(quillmark_read_entry_points release set_string prefix)
  set(${prefix}_RELEASE "" PARENT_SCOPE)
  set(${prefix}_SET "" PARENT_SCOPE)
  set(${prefix}_ERROR "" PARENT_SCOPE)
  if(release STREQUAL "" AND set_string STREQUAL "")
    return()
  endif()
  set(release_canonical "")
  set(set_canonical "")
  set(errors "")
  foreach(which RELEASE SET)
    if(which STREQUAL "RELEASE")
      set(name QUILLMARK_RELEASE_STRING_ENTRY)
      set(other QUILLMARK_SET_STRING_ENTRY)
      set(value "${release}")
    else()
      set(name QUILLMARK_SET_STRING_ENTRY)
      set(other QUILLMARK_RELEASE_STRING_ENTRY)
      set(value "${set_string}")
    endif()
    if(value STREQUAL "")
      string(APPEND errors "\n${name} is not set, though ${other} is: give both entry points, or neither.")
    else()
      string(TOLOWER "${which}" lower)
      quillmark_read_address(${name} "${value}" ${lower}_canonical error)
      if(error)
        string(APPEND errors "\n${error}")
      endif()
    endif()
  endforeach()
  if(NOT errors AND release_canonical STREQUAL set_canonical)
    string(APPEND errors
      "\nQUILLMARK_RELEASE_STRING_ENTRY and QUILLMARK_SET_STRING_ENTRY are both ${release_canonical}: the two routines have different entry points.")
  endif()
  if(errors)
    string(SUBSTRING "${errors}" 1 -1 errors)
    set(${prefix}_ERROR "${errors}" PARENT_SCOPE)
  else()
    set(${prefix}_RELEASE "${release_canonical}" PARENT_SCOPE)
    set(${prefix}_SET "${set_canonical}" PARENT_SCOPE)
  endif()
endfunction()

# quillmark_preset_entry_points(PRESET RELEASE SET): the two cache variables of
# configure preset PRESET in CMakePresets.json, as written there; "" when the
# preset has none.
function(quillmark_preset_entry_points preset release_out set_out)
  file(READ "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../CMakePresets.json" presets)
  set(release "")
  set(set_string "")
  string(JSON count LENGTH "${presets}" configurePresets)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON name GET "${presets}" configurePresets ${index} name)
    if(name STREQUAL preset)
      string(JSON release ERROR_VARIABLE release_missing GET "${presets}" configurePresets ${index}
        cacheVariables QUILLMARK_RELEASE_STRING_ENTRY)
      string(JSON set_string ERROR_VARIABLE set_missing GET "${presets}" configurePresets ${index}
        cacheVariables QUILLMARK_SET_STRING_ENTRY)
      if(release_missing OR set_missing)
        set(release "")
        set(set_string "")
      endif()
    endif()
  endforeach()
  set(${release_out} "${release}" PARENT_SCOPE)
  set(${set_out} "${set_string}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(DEFINED QUILLMARK_PRESET)
    quillmark_preset_entry_points("${QUILLMARK_PRESET}" release set_string)
    if(release STREQUAL "")
      message("CMakePresets.json has no configure preset ${QUILLMARK_PRESET} with entry points.")
      return()
    endif()
  else()
    set(release "$ENV{QUILLMARK_RELEASE_STRING_ENTRY}")
    set(set_string "$ENV{QUILLMARK_SET_STRING_ENTRY}")
  endif()
  quillmark_read_entry_points("${release}" "${set_string}" entry)
  if(entry_ERROR)
    # Plain lines on stderr, without CMake's decoration, and nothing on stdout.
    message("${entry_ERROR}")
  elseif(entry_RELEASE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${entry_RELEASE} ${entry_SET}")
  endif()
  return()
elseif(CMAKE_SCRIPT_MODE_FILE)
  return()  # included by another script: the functions only
endif()

# The configure: the two cache variables are read here, and only their
# canonical forms go further, as QUILLMARK_RELEASE_STRING_ENTRY_CANONICAL and
# QUILLMARK_SET_STRING_ENTRY_CANONICAL (cached, so that scripts read them too).
set(QUILLMARK_RELEASE_STRING_ENTRY "" CACHE STRING
  "Entry point of the host's release-string routine in the user's host build")
set(QUILLMARK_SET_STRING_ENTRY "" CACHE STRING
  "Entry point of the host's set-string routine in the user's host build")
quillmark_read_entry_points("${QUILLMARK_RELEASE_STRING_ENTRY}" "${QUILLMARK_SET_STRING_ENTRY}" entry)
if(entry_ERROR)
  message(FATAL_ERROR "${entry_ERROR}")
elseif(NOT entry_RELEASE)
  message(FATAL_ERROR
    "QUILLMARK_RELEASE_STRING_ENTRY and QUILLMARK_SET_STRING_ENTRY must both be set: they are "
    "the entry points of the host's release-string and set-string routines in the user's host "
    "build, for example -DQUILLMARK_RELEASE_STRING_ENTRY=0x00404A10 "
    "-DQUILLMARK_SET_STRING_ENTRY=0x00404A40. No plug-in is built with entry points nobody chose.")
endif()
set(QUILLMARK_RELEASE_STRING_ENTRY_CANONICAL "${entry_RELEASE}" CACHE INTERNAL "")
set(QUILLMARK_SET_STRING_ENTRY_CANONICAL "${entry_SET}" CACHE INTERNAL "")

# The simulated host's entry points, where the harness and the tests offer the
# host routines: those of the hidden preset test-entry-points. A plug-in runs
# on the simulated host only when it was built for them.
quillmark_preset_entry_points(test-entry-points simulated_release simulated_set)
quillmark_read_entry_points("${simulated_release}" "${simulated_set}" simulated)
if(simulated_ERROR OR NOT simulated_RELEASE)
  message(FATAL_ERROR "CMakePresets.json: the preset test-entry-points names no usable entry points. ${simulated_ERROR}")
endif()
set(QUILLMARK_SIMULATED_RELEASE_STRING_ENTRY "${simulated_RELEASE}")
set(QUILLMARK_SIMULATED_SET_STRING_ENTRY "${simulated_SET}")
