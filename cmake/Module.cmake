# How the module is linked on each platform: exactly the names in
# QUILLMARK_EXPORTS are exported, and the file stands alone.
list(JOIN QUILLMARK_EXPORTS "\n  " export_lines)
if(WIN32)
  # linkVersion is a data item; the callbacks are functions.
  string(REPLACE "linkVersion" "linkVersion DATA" export_lines "${export_lines}")
  file(WRITE ${CMAKE_BINARY_DIR}/Quillmark.def
    "LIBRARY \"Quillmark.dll\"\nEXPORTS\n  ${export_lines}\n")
  target_sources(Quillmark PRIVATE ${CMAKE_BINARY_DIR}/Quillmark.def)
  # Compiled and linked by the module compiler in place of the toolchain's.
  if(QUILLMARK_MODULE_CXX_COMPILER)
    set(module_compiler ${CMAKE_CURRENT_LIST_DIR}/with-compiler ${QUILLMARK_MODULE_CXX_COMPILER})
    set_target_properties(Quillmark PROPERTIES
      CXX_COMPILER_LAUNCHER "${module_compiler}" CXX_LINKER_LAUNCHER "${module_compiler}")
  endif()
  # libgcc and libstdc++ are linked in: the DLL needs only system DLLs.
  # No link timestamp and no build paths, so that two builds give the same bytes.
  target_link_options(Quillmark PRIVATE -static -Wl,--no-insert-timestamp)
  # The product ships without the runtime's debug sections; test builds keep them.
  target_link_options(Quillmark PRIVATE $<$<CONFIG:Release>:-s>)
  # The link map names every runtime object linked in, whether or not the DLL
  # keeps its symbols: a test reads it.
  set(QUILLMARK_LINK_MAP ${CMAKE_BINARY_DIR}/Quillmark.link.map)
  target_link_options(Quillmark PRIVATE -Wl,-Map=${QUILLMARK_LINK_MAP})
  # The version resource: the project version and what the DLL was built for.
  include(${CMAKE_CURRENT_LIST_DIR}/VersionResource.cmake)
  quillmark_version_resource(Quillmark "${QUILLMARK_PLUGIN_DESCRIPTION}")
else()
  list(JOIN QUILLMARK_EXPORTS "; " export_globals)
  file(WRITE ${CMAKE_BINARY_DIR}/Quillmark.map "{\n  global: ${export_globals};\n  local: *;\n};\n")
  target_link_options(Quillmark PRIVATE -Wl,--version-script=${CMAKE_BINARY_DIR}/Quillmark.map)
  set_property(TARGET Quillmark APPEND PROPERTY LINK_DEPENDS ${CMAKE_BINARY_DIR}/Quillmark.map)
endif()
