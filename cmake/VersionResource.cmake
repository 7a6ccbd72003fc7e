# The Windows version resources of the programs Quillmark ships: what a file's
# Properties, tab Details, show. Included on Windows only.
enable_language(RC)

# quillmark_version_resource(TARGET DESCRIPTION): gives TARGET (a DLL or an
# executable) the version resource of src/shell/version.rc.in with the project
# version and DESCRIPTION. A target of its own compiles the resource, so that
# the C++ compile options never reach the resource compiler.
function(quillmark_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(resource_file_type VFT_APP)
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  else()
    set(resource_file_type VFT_DLL)
    set(suffix ${CMAKE_SHARED_MODULE_SUFFIX})
  endif()
  get_target_property(resource_internal_name ${target} OUTPUT_NAME)
  if(NOT resource_internal_name)
    set(resource_internal_name ${target})
  endif()
  set(resource_file_name ${resource_internal_name}${suffix})
  set(resource_description "${description}")
  set(rc ${CMAKE_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/src/shell/version.rc.in ${rc} @ONLY)
  add_library(${target}_version_resource OBJECT ${rc})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_version_resource>)
endfunction()

# quillmark_plugin_description(OUT RELEASE SET): the plug-in's description,
# which says what it was built for. Built for the simulated host's entry
# points, it is the plug-in of the rehearsal harness and runs in no game: the
# description says so first.
function(quillmark_plugin_description out release set_string)
  set(entry_points "release-string routine ${release}, set-string routine ${set_string}")
  if(release STREQUAL QUILLMARK_SIMULATED_RELEASE_STRING_ENTRY
     AND set_string STREQUAL QUILLMARK_SIMULATED_SET_STRING_ENTRY)
    set(${out} "Quillmark event script plug-in for quillmark-host, the rehearsal harness (${entry_points})" PARENT_SCOPE)
  else()
    set(${out} "Quillmark event script plug-in for ${entry_points}" PARENT_SCOPE)
  endif()
endfunction()
quillmark_plugin_description(QUILLMARK_PLUGIN_DESCRIPTION
  ${QUILLMARK_RELEASE_STRING_ENTRY_CANONICAL} ${QUILLMARK_SET_STRING_ENTRY_CANONICAL})
set(QUILLMARK_HARNESS_DESCRIPTION
  "Quillmark rehearsal harness: rehearses event scripts with the Quillmark plug-in")
