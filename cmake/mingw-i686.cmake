# Cross-compiling for 32-bit Windows with mingw-w64. Two variants of the same
# compiler: the posix-threads variant builds the programs (GoogleTest needs
# std::mutex, which the win32 variant lacks), and the win32-threads variant
# builds the plug-in's DLL (cmake/Module.cmake). The posix variant's runtime
# links winpthreads, whose thread suspension, thread contexts, process handles
# and vectored exception handler have no place in a guest of the host's
# process; the win32 variant's runtime brings no thread library at all.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(QUILLMARK_MODULE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Executables carry their runtime libraries, so that Wine needs nothing beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
