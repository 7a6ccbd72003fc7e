# The reading of the host entry points that scripts/build and the configure
# share: each row gives the two values a builder may type and what comes of
# them, the canonical pair or the exact message. <accepted> stands for the one
# sentence saying what is accepted. Run by scripts/test:
#   cmake -P tests/cmake/entry_points_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/EntryPoints.cmake)

set(failures 0)
function(expect release set_string expected)
  string(REPLACE "<accepted>" "Accepted: ${QUILLMARK_ENTRY_POINT_FORMS}." expected "${expected}")
  quillmark_read_entry_points("${release}" "${set_string}" entry)
  if(entry_ERROR)
    set(got "${entry_ERROR}")
  else()
    set(got "${entry_RELEASE} ${entry_SET}")
  endif()
  if(NOT got STREQUAL expected)
    message("release '${release}', set '${set_string}':\n  got      ${got}\n  expected ${expected}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

# Accepted, in canonical form: 0x and 8 upper-case hex digits.
expect("0x00404010" "0x00404040" "0x00404010 0x00404040")
expect("0x404a10" "0X404A40" "0x00404A10 0x00404A40")
expect("4213264" "4213312" "0x00404A10 0x00404A40")
expect("0x10000" "0xFFFFFFFF" "0x00010000 0xFFFFFFFF")
expect("65536" "4294967295" "0x00010000 0xFFFFFFFF")
# Neither: no product build, and no fault.
expect("" "" " ")

# Disassemblers' forms: leading zeros, hex without 0x, a trailing h.
expect("00404010" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY='00404010' is not an address. <accepted> If 00404010 is hexadecimal, write 0x00404010.")
expect("0x00404010" "404A10" "QUILLMARK_SET_STRING_ENTRY='404A10' is not an address. <accepted> If 404A10 is hexadecimal, write 0x404A10.")
expect("00404A10h" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY='00404A10h' is not an address. <accepted> If 00404A10h is hexadecimal, write 0x00404A10.")
# No suggestion where the hex reading would be refused too.
expect("0x00404010" "abc" "QUILLMARK_SET_STRING_ENTRY='abc' is not an address. <accepted>")
expect("0x00404010" "000123456789" "QUILLMARK_SET_STRING_ENTRY='000123456789' is not an address. <accepted>")

# Other forms: signs, blanks, a bare 0x, C suffixes, octal's 0o.
expect("-4213264" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY='-4213264' is not an address. <accepted>")
expect("+4213264" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY='+4213264' is not an address. <accepted>")
expect(" 0x00404010" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY=' 0x00404010' is not an address. <accepted>")
expect("0x00404010" "0x" "QUILLMARK_SET_STRING_ENTRY='0x' is not an address. <accepted>")
expect("0x00404010u" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY='0x00404010u' is not an address. <accepted>")
expect("0o20040020" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY='0o20040020' is not an address. <accepted>")

# Out of range: above 32 bits (by value or by digits), inside the first 64 KiB.
expect("0x100000000" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY='0x100000000' has more than 8 hex digits. <accepted>")
expect("0x000404010" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY='0x000404010' has more than 8 hex digits. <accepted>")
expect("4294967296" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY='4294967296' is beyond 32 bits. <accepted>")
expect("99999999999999999999999" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY='99999999999999999999999' is beyond 32 bits. <accepted>")
expect("65535" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY='65535' (0x0000FFFF) lies in the first 64 KiB, which Windows never maps. <accepted>")
expect("0" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY='0' (0x00000000) lies in the first 64 KiB, which Windows never maps. <accepted>")
expect("0x00404010" "0x0" "QUILLMARK_SET_STRING_ENTRY='0x0' (0x00000000) lies in the first 64 KiB, which Windows never maps. <accepted>")

# Both or neither, and two different routines.
expect("0x00404010" "" "QUILLMARK_SET_STRING_ENTRY is not set, though QUILLMARK_RELEASE_STRING_ENTRY is: give both entry points, or neither.")
expect("" "0x00404040" "QUILLMARK_RELEASE_STRING_ENTRY is not set, though QUILLMARK_SET_STRING_ENTRY is: give both entry points, or neither.")
expect("0x00404A10" "4213264" "QUILLMARK_RELEASE_STRING_ENTRY and QUILLMARK_SET_STRING_ENTRY are both 0x00404A10: the two routines have different entry points.")

# Every fault is named, not only the first.
expect("00404010" "404A10" "QUILLMARK_RELEASE_STRING_ENTRY='00404010' is not an address. <accepted> If 00404010 is hexadecimal, write 0x00404010.
QUILLMARK_SET_STRING_ENTRY='404A10' is not an address. <accepted> If 404A10 is hexadecimal, write 0x404A10.")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} entry point reading(s) wrong")
endif()
message("entry point readings: all as expected")
