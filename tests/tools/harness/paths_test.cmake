# The harness and the author's files: each row below sets up a folder, runs
# quillmark-host in it and checks the exit status, the error output (the same
# bytes natively and under Wine) and that every file and folder not named in
# CHANGES is exactly as it was.
# Usage: cmake -DHARNESS=exe [-DEMULATOR=cmd] -DPLUGIN=path -DWORK=dir -DCASE=name
#              -P paths_test.cmake
#        cmake [-DWINDOWS=ON] -P paths_test.cmake lists the rows (on Windows, or
#              else natively)
# A row: row(NAME [WINDOWS|POSIX] [SETUP what...] ARGS arg... STATUS n [ERROR text]
#            [WINDOWS_ERROR text] [USAGE] [CHANGES path...] [FILE path content]
#            [OUTPUT path])
#   WINDOWS only where names are case-blind
#   POSIX   only natively, where a test may make a device's or a pipe's name
#   SETUP   "dir PATH", "file PATH" (the text "notes"), "empty PATH", "record
#           PATH" (a record), "read-only PATH" (a record, read-only), "writes
#           PATH" (a script that writes a record file), "quiet PATH" (a script
#           that writes none), "made PATH" (one --script-out made), "comments
#           PATH" (notes in comment lines), "plugin DIR" (the plug-in copied into DIR),
#           "harness DIR" (quillmark-host copied into DIR, and run from there),
#           "link PATH TARGET" (a symbolic link), "fifo PATH" (a named pipe)
#   ERROR   the whole error output; with USAGE the usage pointer follows it
#   WINDOWS_ERROR  the error output of the Windows harness where it differs:
#           the author's paths shown with backslashes
#   FILE    a file the run must leave with this content
#   OUTPUT  the file the transcript goes to, as with "> PATH"
cmake_minimum_required(VERSION 3.25)

set(record_script "comment quillmark_start_record\nevent 101 \"kept\" 0\nexit\n")
set(quiet_script "event 101 \"not kept\" 0\nexit\n")
set(record_bytes "EventCommand type: 101\r\nString parameter: \"kept\"\r\nNumber parameters:\r\n1: 0\r\n\r\n")
set(nothing_run "quillmark-host: nothing was run\n")
get_filename_component(plugin_name "${PLUGIN}" NAME)
get_filename_component(harness_name "${HARNESS}" NAME)

# Takes the fields of the row named CASE (ROW_STATUS, ROW_ERROR, ...); an
# error text keeps its semicolons.
set(rows)
function(row name)
  cmake_parse_arguments(PARSE_ARGV 1 ROW "USAGE;WINDOWS;POSIX" "STATUS;ERROR;WINDOWS_ERROR;OUTPUT" "SETUP;ARGS;CHANGES;FILE")
  if(NOT CASE AND ((ROW_WINDOWS AND NOT WINDOWS) OR (ROW_POSIX AND WINDOWS)))
    return()
  endif()
  set(rows ${rows} ${name} PARENT_SCOPE)
  if(NOT name STREQUAL CASE)
    return()
  endif()
  foreach(field USAGE STATUS ERROR WINDOWS_ERROR SETUP ARGS CHANGES FILE OUTPUT)
    set(ROW_${field} "${ROW_${field}}" PARENT_SCOPE)
  endforeach()
  set(row_found TRUE PARENT_SCOPE)
endfunction()

row(record-out-onto-an-empty-directory
  SETUP "dir kept" "writes scene.events"
  ARGS --record-out kept scene.events STATUS 2
  ERROR "quillmark-host: --record-out kept: is a directory; name the file to keep the record file in\n${nothing_run}")
row(record-out-onto-a-directory-with-files
  SETUP "file kept/notes.txt" "writes scene.events"
  ARGS --record-out kept scene.events STATUS 2
  ERROR "quillmark-host: --record-out kept: is a directory; name the file to keep the record file in\n${nothing_run}")
row(record-out-into-a-missing-folder
  SETUP "writes scene.events"
  ARGS --record-out missing/kept.txt scene.events STATUS 2
  ERROR "quillmark-host: --record-out missing/kept.txt: the folder missing does not exist\n${nothing_run}"
  WINDOWS_ERROR "quillmark-host: --record-out missing\\kept.txt: the folder missing does not exist\n${nothing_run}")
row(record-out-into-a-file
  SETUP "file notes.txt" "writes scene.events"
  ARGS --record-out notes.txt/kept.txt scene.events STATUS 2
  ERROR "quillmark-host: --record-out notes.txt/kept.txt: notes.txt is not a directory\n${nothing_run}"
  WINDOWS_ERROR "quillmark-host: --record-out notes.txt\\kept.txt: notes.txt is not a directory\n${nothing_run}")
row(record-out-given-twice
  SETUP "writes scene.events"
  ARGS --record-out a.txt --record-out b.txt scene.events STATUS 2 USAGE
  ERROR "quillmark-host: the option --record-out is given twice\n")
row(record-out-kept-when-no-record-is-written
  SETUP "record kept.txt" "quiet scene.events"
  ARGS --record-out kept.txt scene.events STATUS 0
  ERROR "quillmark-host: the script wrote no record file, so kept.txt was left as it was\n")
row(record-out-not-made-when-no-record-is-written
  SETUP "quiet scene.events"
  ARGS --record-out kept.txt scene.events STATUS 0
  ERROR "quillmark-host: the script wrote no record file, so kept.txt was not written\n")
row(record-out-replaced-by-the-record
  SETUP "record kept.txt" "writes scene.events"
  ARGS --record-out kept.txt scene.events STATUS 0 CHANGES kept.txt FILE kept.txt "${record_bytes}")
row(record-out-replaces-an-empty-file
  SETUP "empty kept.txt" "writes scene.events"
  ARGS --record-out kept.txt scene.events STATUS 0 CHANGES kept.txt FILE kept.txt "${record_bytes}")
# What the record must never replace, however it is named; each refused
# before anything runs.
set(not_a_record "holds something other than a record, which the record would replace; name a new file, or an earlier record to replace")
row(record-out-onto-the-script
  SETUP "writes scene.events"
  ARGS --record-out scene.events scene.events STATUS 2
  ERROR "quillmark-host: --record-out scene.events: is the script scene.events, which the record would replace; name another file\n${nothing_run}")
row(record-out-onto-the-script-by-another-path
  SETUP "writes scene.events" "dir sub"
  ARGS --record-out sub/../scene.events scene.events STATUS 2
  ERROR "quillmark-host: --record-out sub/../scene.events: is the script scene.events, which the record would replace; name another file\n${nothing_run}"
  WINDOWS_ERROR "quillmark-host: --record-out sub\\..\\scene.events: is the script scene.events, which the record would replace; name another file\n${nothing_run}")
row(record-out-onto-the-script-through-a-link
  SETUP "writes scene.events" "link alias.events scene.events"
  ARGS --record-out alias.events scene.events STATUS 2
  ERROR "quillmark-host: --record-out alias.events: is the script scene.events, which the record would replace; name another file\n${nothing_run}")
row(record-out-onto-the-script-in-other-case WINDOWS
  SETUP "writes scene.events"
  ARGS --record-out SCENE.Events scene.events STATUS 2
  ERROR "quillmark-host: --record-out SCENE.Events: is the script scene.events, which the record would replace; name another file\n${nothing_run}")
row(record-out-onto-the-plugin
  SETUP "plugin plug" "writes scene.events"
  ARGS --plugin plug/${plugin_name} --record-out plug/${plugin_name} scene.events STATUS 2
  ERROR "quillmark-host: --record-out plug/${plugin_name}: is the plug-in, which the record would replace; name another file\n${nothing_run}"
  WINDOWS_ERROR "quillmark-host: --record-out plug\\${plugin_name}: is the plug-in, which the record would replace; name another file\n${nothing_run}")
row(record-out-onto-the-harness
  SETUP "harness bin" "plugin bin" "writes scene.events"
  ARGS --record-out bin/${harness_name} scene.events STATUS 2
  ERROR "quillmark-host: --record-out bin/${harness_name}: is quillmark-host itself, which the record would replace; name another file\n${nothing_run}"
  WINDOWS_ERROR "quillmark-host: --record-out bin\\${harness_name}: is quillmark-host itself, which the record would replace; name another file\n${nothing_run}")
row(record-out-onto-a-file-of-the-authors
  SETUP "file notes.txt" "writes scene.events"
  ARGS --record-out notes.txt scene.events STATUS 2
  ERROR "quillmark-host: --record-out notes.txt: ${not_a_record}\n${nothing_run}")
row(record-out-onto-a-read-only-record
  SETUP "read-only kept.txt" "writes scene.events"
  ARGS --record-out kept.txt scene.events STATUS 2
  ERROR "quillmark-host: --record-out kept.txt: is read-only; make it writable or name another file\n${nothing_run}")
# The script --script-from-record makes, written by --script-out: an earlier
# script it made may be replaced; the record read, a script of the author's
# and any other file of the author's may not.
set(no_script "quillmark-host: no script was written\n")
set(made_line "# made from a record by quillmark-host --script-from-record; --script-out may replace it\n")
set(not_made "holds something other than a script quillmark-host made, which the script would replace; name a new file, or an earlier script to replace")
# Another run's record file, as it records: that run would lose it.
row(record-out-onto-a-run-folders-record-file
  SETUP "file run/DynPlugins/QuillmarkRecord.txt" "writes scene.events"
  ARGS --record-out run/DynPlugins/QuillmarkRecord.txt scene.events STATUS 2
  ERROR "quillmark-host: --record-out run/DynPlugins/QuillmarkRecord.txt: is the plug-in's record file of a run folder, which a run there writes; name a file elsewhere\n${nothing_run}"
  WINDOWS_ERROR "quillmark-host: --record-out run\\DynPlugins\\QuillmarkRecord.txt: is the plug-in's record file of a run folder, which a run there writes; name a file elsewhere\n${nothing_run}")
row(script-out-writes-the-script
  SETUP "record kept.txt"
  ARGS --script-from-record kept.txt --script-out replay.events STATUS 0
  CHANGES replay.events FILE replay.events "${made_line}${record_script}")
row(script-out-replaces-an-earlier-script-it-made
  SETUP "record kept.txt" "made replay.events"
  ARGS --script-from-record kept.txt --script-out replay.events STATUS 0
  CHANGES replay.events FILE replay.events "${made_line}${record_script}")
row(script-out-onto-a-script-of-the-authors
  SETUP "record kept.txt" "quiet replay.events"
  ARGS --script-from-record kept.txt --script-out replay.events STATUS 2
  ERROR "quillmark-host: --script-out replay.events: ${not_made}\n${no_script}")
row(script-out-onto-notes-in-comment-lines
  SETUP "record kept.txt" "comments notes.txt"
  ARGS --script-from-record kept.txt --script-out notes.txt STATUS 2
  ERROR "quillmark-host: --script-out notes.txt: ${not_made}\n${no_script}")
row(script-out-onto-the-record
  SETUP "record kept.txt"
  ARGS --script-from-record kept.txt --script-out kept.txt STATUS 2
  ERROR "quillmark-host: --script-out kept.txt: is the record kept.txt, which the script would replace; name another file\n${no_script}")
row(script-out-onto-a-file-of-the-authors
  SETUP "record kept.txt" "file Guide.html"
  ARGS --script-from-record kept.txt --script-out Guide.html STATUS 2
  ERROR "quillmark-host: --script-out Guide.html: ${not_made}\n${no_script}")
row(run-in-onto-a-file
  SETUP "file notes.txt" "writes scene.events"
  ARGS --run-in notes.txt scene.events STATUS 2
  ERROR "quillmark-host: --run-in notes.txt: not a directory\n${nothing_run}")
row(run-in-inside-a-file
  SETUP "file notes.txt" "writes scene.events"
  ARGS --run-in notes.txt/run scene.events STATUS 2
  ERROR "quillmark-host: --run-in notes.txt/run: not a directory\n${nothing_run}"
  WINDOWS_ERROR "quillmark-host: --run-in notes.txt\\run: not a directory\n${nothing_run}")
row(run-in-with-a-record-file-there
  SETUP "file run/DynPlugins/QuillmarkRecord.txt" "writes scene.events"
  ARGS --run-in run scene.events STATUS 2
  ERROR "quillmark-host: --run-in run: it holds a record file already, run/DynPlugins/QuillmarkRecord.txt, which the plug-in would empty; move it away or choose another folder\n${nothing_run}")
row(run-in-with-a-file-for-the-record-folder
  SETUP "file run/DynPlugins" "writes scene.events"
  ARGS --run-in run scene.events STATUS 2
  ERROR "quillmark-host: --run-in run: the plug-in's folder DynPlugins in it is a file, not a folder\n${nothing_run}")
row(folder-missing-leaves-other-files
  SETUP "file run/DynPlugins/notes.txt" "file folder.events"
  ARGS --run-in run folder.events STATUS 1
  ERROR "folder.events:2: cannot remove the folder DynPlugins: it holds notes.txt besides the record file, and the harness removes only what the plug-in wrote\nquillmark-host: stopped there; the steps after it did not run\n")
row(script-is-a-directory
  SETUP "dir scenes"
  ARGS scenes STATUS 2
  ERROR "scenes: is a directory\n${nothing_run}")
row(script-is-missing
  ARGS missing.events STATUS 2
  ERROR "missing.events: no such file\n${nothing_run}")
row(plugin-is-missing
  SETUP "writes scene.events"
  ARGS --plugin no-such-plugin scene.events STATUS 2
  ERROR "quillmark-host: --plugin no-such-plugin: no such file\n${nothing_run}")
row(plugin-is-a-directory
  SETUP "dir plugins" "writes scene.events"
  ARGS --plugin plugins scene.events STATUS 2
  ERROR "quillmark-host: --plugin plugins: is a directory\n${nothing_run}")
# The long-path prefix \\?\ wherever a path is (@FILES@: the test's folder
# as Windows names it; under Wine, Z: is the Linux root).
row(long-path-prefix-wherever-a-path-is WINDOWS
  SETUP "record kept.txt" "writes scene.events" "dir run"
  ARGS --run-in "\\\\?\\@FILES@\\run" --record-out "\\\\?\\@FILES@\\kept.txt"
       "\\\\?\\@FILES@\\scene.events"
  STATUS 0 CHANGES kept.txt run FILE kept.txt "${record_bytes}")
# Every path in another writing system, as natively.
row(paths-in-any-writing-system
  SETUP "plugin プラグ イン" "writes 場面 scène.events" "dir 実行"
  ARGS --plugin "プラグ イン/${plugin_name}" --run-in 実行 --record-out "記録 scène.txt"
       "場面 scène.events"
  STATUS 0 CHANGES 実行 "記録 scène.txt" FILE "記録 scène.txt" "${record_bytes}")
# A value joined to its option, in another writing system (under Wine it
# reaches the harness in UTF-16).
row(joined-values-in-any-writing-system
  SETUP "plugin プラグ イン" "writes 場面 scène.events" "dir 実行"
  ARGS "--plugin=プラグ イン/${plugin_name}" --run-in=実行 "--record-out=記録 scène.txt"
       "場面 scène.events"
  STATUS 0 CHANGES 実行 "記録 scène.txt" FILE "記録 scène.txt" "${record_bytes}")
# A path with blanks left unquoted: one message, with the way to quote it.
row(script-split-at-its-blanks
  SETUP "writes my scene.events"
  ARGS my scene.events STATUS 2
  ERROR "quillmark-host: \"my scene.events\": came as 2 arguments, split at its blanks; put a path with blanks in double quotes\n${nothing_run}")
row(script-named-in-another-writing-system-is-named-back
  SETUP "dir 場面 scène.events"
  ARGS "場面 scène.events" STATUS 2
  ERROR "場面 scène.events: is a directory\n${nothing_run}")

if(NOT CASE)
  # The list of rows, for the build to make one test of each.
  message("${rows}")
  return()
endif()
if(NOT row_found)
  message(FATAL_ERROR "no row ${CASE}")
endif()

set(files ${WORK}/files)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${files})
# The folder-missing row's script: the folder holds a file of the author's.
set(folder_script "folder present\nfolder missing\nexit\n")
set(harness ${HARNESS})
set(fifos)
foreach(setup IN LISTS ROW_SETUP)
  string(REGEX MATCH "^([a-z-]+) (.*)$" ignored "${setup}")
  set(kind ${CMAKE_MATCH_1})
  set(path ${files}/${CMAKE_MATCH_2})
  if(kind STREQUAL "dir")
    file(MAKE_DIRECTORY ${path})
  elseif(kind STREQUAL "file" AND CMAKE_MATCH_2 STREQUAL "folder.events")
    file(WRITE ${path} "${folder_script}")
  elseif(kind STREQUAL "file")
    file(WRITE ${path} "notes")
  elseif(kind STREQUAL "empty")
    file(WRITE ${path} "")
  elseif(kind STREQUAL "record")
    file(WRITE ${path} "${record_bytes}")
  elseif(kind STREQUAL "read-only")
    file(WRITE ${path} "${record_bytes}")
    file(CHMOD ${path} PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
  elseif(kind STREQUAL "harness")
    file(COPY ${HARNESS} DESTINATION ${path})
    set(harness ${path}/${harness_name})
  elseif(kind STREQUAL "link")
    string(REGEX MATCH "^([^ ]+) (.+)$" ignored "${CMAKE_MATCH_2}")
    file(CREATE_LINK ${CMAKE_MATCH_2} ${files}/${CMAKE_MATCH_1} SYMBOLIC)
  elseif(kind STREQUAL "writes")
    file(WRITE ${path} "${record_script}")
  elseif(kind STREQUAL "quiet")
    file(WRITE ${path} "${quiet_script}")
  elseif(kind STREQUAL "made")
    file(WRITE ${path} "${made_line}${quiet_script}")
  elseif(kind STREQUAL "comments")
    file(WRITE ${path} "# notes for the next scene\n# the guard's lines\n")
  elseif(kind STREQUAL "fifo")
    execute_process(COMMAND mkfifo ${path} COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND fifos ${CMAKE_MATCH_2})
  elseif(kind STREQUAL "plugin")
    file(COPY ${PLUGIN} DESTINATION ${path})
  else()
    message(FATAL_ERROR "unknown setup '${setup}'")
  endif()
endforeach()

# Every file and folder with its content's hash, sorted.
function(snapshot out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${files} ${files}/*)
  list(SORT entries)
  set(result)
  foreach(entry IN LISTS entries)
    set(changeable FALSE)
    foreach(change IN LISTS ROW_CHANGES)
      if(entry STREQUAL change OR entry MATCHES "^${change}/")
        set(changeable TRUE)
      endif()
    endforeach()
    if(changeable)
      continue()
    elseif(entry IN_LIST fifos)
      # Not read: a pipe would hold the test.
      list(APPEND result "${entry} (a named pipe)")
    elseif(IS_DIRECTORY ${files}/${entry})
      list(APPEND result "${entry}/")
    else()
      file(SHA256 ${files}/${entry} hash)
      list(APPEND result "${entry} ${hash}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

string(REPLACE "/" "\\" windows_files "Z:${files}")
set(args)
foreach(arg IN LISTS ROW_ARGS)
  string(REPLACE "@FILES@" "${windows_files}" arg "${arg}")
  list(APPEND args "${arg}")
endforeach()
set(output ${WORK}/transcript)
if(ROW_OUTPUT)
  set(output ${files}/${ROW_OUTPUT})
  file(WRITE ${output} "")
endif()
snapshot(before)
execute_process(
  COMMAND ${EMULATOR} ${harness} ${args}
  WORKING_DIRECTORY ${files}
  OUTPUT_FILE ${output}
  ERROR_FILE ${WORK}/errors
  RESULT_VARIABLE status)
snapshot(after)

set(expected_error "${ROW_ERROR}")
if(HARNESS MATCHES "\\.exe$" AND NOT ROW_WINDOWS_ERROR STREQUAL "")
  set(expected_error "${ROW_WINDOWS_ERROR}")
endif()
if(ROW_USAGE)
  string(APPEND expected_error "quillmark-host: type quillmark-host --help to see every option\n")
endif()
file(READ ${WORK}/errors errors)

set(failures "")
include(${CMAKE_CURRENT_LIST_DIR}/compare_files.cmake)
if(NOT status STREQUAL ROW_STATUS)
  string(APPEND failures "\nthe exit status is ${status}, not ${ROW_STATUS}")
endif()
if(NOT errors STREQUAL expected_error)
  string(APPEND failures "\nthe error output is\n${errors}\nnot\n${expected_error}")
endif()
if(NOT before STREQUAL after)
  string(REPLACE ";" "\n  " before "${before}")
  string(REPLACE ";" "\n  " after "${after}")
  string(APPEND failures "\nthe files were\n  ${before}\nand are now\n  ${after}")
endif()
if(ROW_FILE)
  list(GET ROW_FILE 0 path)
  list(GET ROW_FILE 1 content)
  file(WRITE ${WORK}/expected-file "${content}")
  compare(${path} ${WORK}/expected-file ${files}/${path})
endif()
if(failures)
  message(FATAL_ERROR "${CASE}:${failures}\n(outputs kept in ${WORK})")
endif()
