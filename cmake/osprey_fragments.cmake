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

# A netlist dialect's scanner and grammar, generated from fragments, and the dialect's code:
#
#   osprey_add_dialect(granite_parser_x PREFIX x
#     SCANNER src/scanner/00_definitions.ll ...
#     DECLARATIONS src/grammar/00_prologue.yy ... RULES src/grammar/10_frame.yy ...
#     EPILOGUE src/grammar/99_epilogue.yy
#     SOURCES src/x_driver.cpp ...
#     [HOT_STATES src/scanner/hot_states.txt STATE_ORDER_TOOL <program target>])
#
# makes <name>_generated (the flex scanner <prefix>_scanner.cpp and the bison parser
# <prefix>_parser.cpp with its header <prefix>_parser.hh, in <build dir>/generated, with
# relaxed warnings) and <name>_core (the sources, with the generated objects), which the
# plug-in, the tests, the fuzz target and the benchmark link. include/, src/ and the generated
# directory are the core's include directories. With OSPREY_PARSER_TRACE the parser has its
# trace. -Wno-other: the nonterminals of statement families whose rules come later are declared
# already; conflicts stay checked by %expect. With the layout tuning (OSPREY_LAYOUT_TUNING), a
# dialect that names its HOT_STATES list compiles the scanner with those states placed first in
# its transition table (flex's own output is <prefix>_scanner_flex.cpp, the placed one
# <prefix>_scanner.cpp): the same automaton, its rows ordered so that a run maps a few pages of
# the table instead of nearly all of it.
function(osprey_add_dialect name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;EPILOGUE;HOT_STATES;STATE_ORDER_TOOL"
                        "SCANNER;DECLARATIONS;RULES;SOURCES")
  find_package(FLEX 2.6 REQUIRED)
  find_package(BISON 3.8 REQUIRED)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${gen})
  osprey_assemble_fragments(${gen}/${arg_PREFIX}_scanner.ll ${arg_SCANNER})
  osprey_assemble_fragments(${gen}/${arg_PREFIX}_parser.yy
    ${arg_DECLARATIONS} "%%" ${arg_RULES} "%%" ${arg_EPILOGUE})

  set(bison_flags "-Wno-other")
  if(OSPREY_PARSER_TRACE)
    string(APPEND bison_flags " -Dparse.trace")
  endif()
  BISON_TARGET(${arg_PREFIX}_parser ${gen}/${arg_PREFIX}_parser.yy ${gen}/${arg_PREFIX}_parser.cpp
    DEFINES_FILE ${gen}/${arg_PREFIX}_parser.hh
    COMPILE_FLAGS "${bison_flags}"
    VERBOSE REPORT_FILE ${gen}/${arg_PREFIX}_parser.output)
  set(scanner ${gen}/${arg_PREFIX}_scanner.cpp)
  if(OSPREY_LAYOUT_TUNING AND arg_HOT_STATES)
    set(hot_states ${CMAKE_CURRENT_SOURCE_DIR}/${arg_HOT_STATES})
    FLEX_TARGET(${arg_PREFIX}_scanner ${gen}/${arg_PREFIX}_scanner.ll ${gen}/${arg_PREFIX}_scanner_flex.cpp)
    add_custom_command(OUTPUT ${scanner}
      COMMAND ${arg_STATE_ORDER_TOOL} order ${hot_states} ${FLEX_${arg_PREFIX}_scanner_OUTPUTS} ${scanner}
      DEPENDS ${arg_STATE_ORDER_TOOL} ${FLEX_${arg_PREFIX}_scanner_OUTPUTS} ${hot_states}
      COMMENT "Placing the hot states of the ${arg_PREFIX} scanner first"
      VERBATIM)
  else()
    FLEX_TARGET(${arg_PREFIX}_scanner ${gen}/${arg_PREFIX}_scanner.ll ${scanner})
  endif()
  # The scanner includes the grammar's header.
  set_source_files_properties(${scanner} PROPERTIES
    OBJECT_DEPENDS ${BISON_${arg_PREFIX}_parser_OUTPUT_HEADER})

  set(include_dirs ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/src ${gen})
  osprey_add_core(${name}_generated GENERATED
    SOURCES ${BISON_${arg_PREFIX}_parser_OUTPUTS} ${scanner}
    PRIVATE_INCLUDE ${include_dirs}
    PRIVATE granite_dialect_support granite::parser granite::ast osprey::osprey)
  osprey_add_core(${name}_core
    SOURCES ${arg_SOURCES}
    INCLUDE ${include_dirs}
    PUBLIC granite_dialect_support granite::parser granite::ast granite::language osprey::osprey)
  add_dependencies(${name}_core ${name}_generated)
  # The parser's stack and table helpers, and the grammar's helpers, are global functions of a
  # shared object: without this every call stays one through the dynamic linker's table instead
  # of being inlined into the parse loop (nothing interposes them).
  target_compile_options(${name}_generated PRIVATE -fno-semantic-interposition)
  target_compile_options(${name}_core PRIVATE -fno-semantic-interposition)
  target_sources(${name}_core INTERFACE $<TARGET_OBJECTS:${name}_generated>)
endfunction()
