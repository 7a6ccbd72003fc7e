# Two builds of the same sources give the same bytes wherever they are built:
# no source or build directory reaches any output (__FILE__, debug info, file
# symbols). The link timestamp is left out in Module.cmake. The build
# directory is mapped last so that it wins over the source directory it may
# lie in.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
  "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")
