# Joins source fragments, in the order given, into one generated file.
#   cmake -DOUTPUT=<file> -DPARTS=<part>|<part>|... -P assemble_fragments.cmake
# A part named %% writes the separator line of flex and bison sections. The output is rewritten
# only when its text changes, so an unchanged grammar is not regenerated.
if(NOT OUTPUT OR NOT PARTS)
  message(FATAL_ERROR "assemble_fragments.cmake needs OUTPUT and PARTS")
endif()
string(REPLACE "|" ";" parts "${PARTS}")
set(text "")
foreach(part IN LISTS parts)
  if(part STREQUAL "%%")
    string(APPEND text "\n%%\n")
  else()
    file(READ "${part}" content)
    string(APPEND text "${content}")
  endif()
endforeach()
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
