# The fuzz targets of the harness's readers: the record reader (any record
# file), the record round trip (any event lines), the script reader (any
# script), and the converters of the game's code pages they read in; and the
# run of any script that reads, through the plug-in's own exports linked in.
# The harness's code, the plug-in's record formatting and the simulated host
# are built into one library with the fuzzer's coverage instrumentation; each
# target links only the files it calls.
get_target_property(harness_sources quillmark_harness_core SOURCES)
get_target_property(platform_sources quillmark_harness_platform SOURCES)
list(APPEND harness_sources ${platform_sources})
list(TRANSFORM harness_sources PREPEND ${PROJECT_SOURCE_DIR}/tools/harness/)

add_library(quillmark_fuzz_readers STATIC
  reader_checks.cpp script_input.cpp ${harness_sources} ${core_sources} ${host_sources})
target_include_directories(quillmark_fuzz_readers PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
target_compile_definitions(quillmark_fuzz_readers PUBLIC
  $<TARGET_PROPERTY:quillmark_core,INTERFACE_COMPILE_DEFINITIONS>
  $<TARGET_PROPERTY:quillmark_simulation,INTERFACE_COMPILE_DEFINITIONS>
  $<TARGET_PROPERTY:quillmark_harness_core,INTERFACE_COMPILE_DEFINITIONS>)
target_compile_options(quillmark_fuzz_readers PRIVATE -fsanitize=fuzzer-no-link)
if(QUILLMARK_FUZZ_COVERAGE)
  target_compile_options(quillmark_fuzz_readers PRIVATE -fprofile-instr-generate -fcoverage-mapping)
endif()
quillmark_warnings(quillmark_fuzz_readers)

foreach(reader code_page record_reader round_trip script_reader script_run)
  set(name quillmark_${reader}_fuzz)
  add_executable(${name} ${reader}_fuzz.cpp)
  target_link_libraries(${name} PRIVATE quillmark_fuzz_readers)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(QUILLMARK_FUZZ_COVERAGE)
    target_compile_options(${name} PRIVATE -fprofile-instr-generate -fcoverage-mapping)
    target_link_options(${name} PRIVATE -fprofile-instr-generate)
  endif()
  quillmark_warnings(${name})
endforeach()

# The plug-in itself, its exports and its one module state, which the run
# target tears down and builds again for each input.
target_sources(quillmark_script_run_fuzz PRIVATE ${module_sources})
