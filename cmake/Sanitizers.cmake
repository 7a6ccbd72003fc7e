# The sanitizer build: AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer on every target, each stopping the program at its
# first report, and the fuzz targets, which need clang.
option(QUILLMARK_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QUILLMARK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # What every test program of this build runs with; scripts/fuzz runs the
  # fuzzer with the same file.
  set(options_file ${CMAKE_CURRENT_LIST_DIR}/sanitizer-options.env)
  file(STRINGS ${options_file} QUILLMARK_SANITIZER_ENVIRONMENT REGEX "^[A-Z]+_OPTIONS=")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${options_file})
endif()
