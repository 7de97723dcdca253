# Scanners and grammars written as ordered fragments, one per statement family, so that each
# family adds its rules in its own file:
#
#   osprey_assemble_fragments(${gen}/x_scanner.ll src/scanner/00_definitions.ll ...)
#   osprey_assemble_fragments(${gen}/x_parser.yy src/grammar/00_prologue.yy ... "%%" ... "%%" ...)
#
# joins the fragments (relative to the calling directory) in the order given into the output at
# build time; a part "%%" writes the separator line of the flex and bison sections. The output
# is rewritten only when its text changes, so an unchanged grammar is not generated again.
set(_osprey_assemble_script ${CMAKE_CURRENT_LIST_DIR}/assemble_fragments.cmake)

function(osprey_assemble_fragments output)
  set(parts "")
  set(depends "")
  foreach(part ${ARGN})
    if(part STREQUAL "%%")
      list(APPEND parts "%%")
    else()
      list(APPEND parts ${CMAKE_CURRENT_SOURCE_DIR}/${part})
      list(APPEND depends ${CMAKE_CURRENT_SOURCE_DIR}/${part})
    endif()
  endforeach()
  string(REPLACE ";" "|" joined "${parts}")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DPARTS=${joined}" -P ${_osprey_assemble_script}
    DEPENDS ${depends} ${_osprey_assemble_script}
    COMMENT "Assembling ${output}"
    VERBATIM)
endfunction()
