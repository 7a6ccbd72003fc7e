# The sanitizer build: AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer on every target, each stopping the program at its
# first report, and the fuzz targets, which need clang.
option(QUILLMARK_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QUILLMARK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # What every test program of this build runs with; the fuzzer is run by scripts/fuzz.
  set(QUILLMARK_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1"
      "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endif()
