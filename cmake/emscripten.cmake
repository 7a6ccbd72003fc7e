# Building for the browser with Debian's emscripten (scripts/lib/setup.sh
# installs it). Its JavaScript tools run on the machine's node, which may come
# from another build than Debian's and then does not search Debian's module
# folder, where the tools' own modules are: every link step gets NODE_PATH.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
# Exceptions as WebAssembly's own instructions: the shell contains a failed
# step and the harness reports errors by exception, as in the other builds.
# What emscripten's C++ library lacks of the language version the sources use
# is supplied to every file of the build.
set(CMAKE_CXX_FLAGS_INIT
    "-fwasm-exceptions -include ${CMAKE_CURRENT_LIST_DIR}/browser/cxx_library_gaps.h")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fwasm-exceptions")
