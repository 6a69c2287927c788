# Turns one of the Encoding Standard's index files into a C++ table the
# codec includes: one "{pointer, code point}," line for each of its entries.
# Run as: cmake -DINDEX=<index file> -DOUTPUT=<.inc file> -P IndexTable.cmake
file(STRINGS "${INDEX}" lines REGEX "^ *[0-9]+\t0x[0-9A-F]+\t")
get_filename_component(name "${INDEX}" NAME)
set(table "// Generated from ${name} by IndexTable.cmake; do not edit.\n")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *([0-9]+)\t(0x[0-9A-F]+)\t")
    message(FATAL_ERROR "an index line that is not pointer and code point: ${line}")
  endif()
  string(APPEND table "{${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}},\n")
endforeach()
list(LENGTH lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "no entries in ${INDEX}")
endif()
file(WRITE "${OUTPUT}.new" "${table}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
