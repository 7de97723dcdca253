# Layout tuning, off by default (-DOSPREY_LAYOUT_TUNING=ON; CI builds and tests its main suite
# so, which keeps the lists and the script edit from rotting). The kernel maps a library's file
# pages 64 KB at a time around each page a run touches, so the few functions and table rows a
# short run uses, spread among the many it never does, made most of its resident memory. Tuned:
#   - each function of the shared objects is compiled into a section of its own, and the objects
#     are linked with the linker's own script edited to put the static initialisers and then the
#     functions common runs execute first in their text (cmake/hot_text.txt, written by
#     scripts/hot_text.sh), and the generated scanners' transition tables last in their
#     read-only data;
#   - the native dialect's scanner has the states common netlists pass through first in its
#     transition table (parsers/native/src/scanner/hot_states.txt, written by
#     scripts/scanner_hot_states.sh, placed by parsers/native/tools/state_order.cpp).
# Only where code and table rows lie changes, never what they do, and a stale list costs memory,
# never correctness. The script edit needs GNU ld's default script in the form it has had for
# years: configuring fails when the linker prints another, rather than leaving the layout plain.
# The instrumented builds (sanitizers, fuzzing) keep the plain layout.
option(OSPREY_LAYOUT_TUNING "Link the shared objects with the code and scanner states common runs use first" OFF)

# Compile options of the tuned objects, through the warnings targets.
add_library(osprey_code_layout INTERFACE)
target_link_libraries(osprey_warnings INTERFACE osprey_code_layout)
target_link_libraries(osprey_generated_warnings INTERFACE osprey_code_layout)

# The linker's own script for a shared object (as it uses it with the given options), with the
# static initialisers and the listed functions first in its .text. One .text stays, so debuggers
# and profilers that look for it by name see all the code. Sets <var> to the script's path, or
# leaves it unset when the linker prints no script or its .text has another form.
function(_osprey_hot_text_script var name)
  set(dir ${CMAKE_BINARY_DIR}/cmake)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -shared -nostdlib -x c /dev/null -o ${dir}/${name}.probe.so
                          -Wl,--verbose ${ARGN}
                  OUTPUT_VARIABLE out ERROR_QUIET RESULT_VARIABLE rc)
  file(REMOVE ${dir}/${name}.probe.so)
  set(rule "==================================================")
  string(FIND "${out}" "${rule}\n" begin)
  if(NOT rc EQUAL 0 OR begin EQUAL -1)
    return()
  endif()
  string(LENGTH "${rule}\n" skip)
  math(EXPR begin "${begin} + ${skip}")
  string(SUBSTRING "${out}" ${begin} -1 out)
  string(FIND "${out}" "${rule}" end)
  string(SUBSTRING "${out}" 0 ${end} script)
  set(anchor "    *(.text.unlikely .text.*_unlikely .text.unlikely.*)\n")
  string(FIND "${script}" "${anchor}" at)
  set(rodata "  .rodata         : { *(.rodata .rodata.* .gnu.linkonce.r.*) }\n")
  string(FIND "${script}" "${rodata}" rodata_at)
  if(at EQUAL -1 OR rodata_at EQUAL -1)
    return()
  endif()
  file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/hot_text.txt hot)
  string(REPLACE "${anchor}" "    *(.text.startup .text.startup.*)\n${hot}${anchor}" script "${script}")
  # The generated scanners' read-only data last, but for their texts, constants and type names:
  # their transition tables are most of the data of the objects that hold them, and a run reads
  # only the rows placed at their front, so the texts, constants, type names and parser tables
  # that every run reads lie together before them instead of a page of them after the tables.
  string(REPLACE "${rodata}" "  .rodata         : { EXCLUDE_FILE(*_scanner.cpp.o) *(.rodata .rodata.* .gnu.linkonce.r.*) *(.rodata.str* .rodata.cst* .rodata._ZTS*) *(.rodata .rodata.* .gnu.linkonce.r.*) }\n" script "${script}")
  file(WRITE ${dir}/${name}.ld "${script}")
  set(${var} ${dir}/${name}.ld PARENT_SCOPE)
endfunction()

set(OSPREY_HOT_TEXT_SCRIPT "")
if(OSPREY_LAYOUT_TUNING)
  if(OSPREY_SANITIZE OR OSPREY_FUZZ)
    message(FATAL_ERROR "OSPREY_LAYOUT_TUNING is for uninstrumented builds (OSPREY_SANITIZE, OSPREY_FUZZ keep the plain layout)")
  endif()
  # Programs (tests among them) keep the plain layout: they are small or not run by users.
  target_compile_options(osprey_code_layout INTERFACE
                         $<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>:-ffunction-sections>)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/hot_text.txt)
  # The linker picks its script by the options, binding at load among them (osprey_bind_at_load).
  _osprey_hot_text_script(lazy hot_text_lazy)
  _osprey_hot_text_script(now hot_text_now -Wl,-z,now)
  if(NOT lazy OR NOT now)
    message(FATAL_ERROR "OSPREY_LAYOUT_TUNING: the linker's default script has another form than "
                        "cmake/osprey_layout.cmake edits; configure without the option")
  endif()
  set(OSPREY_HOT_TEXT_SCRIPT ${lazy})
  set(OSPREY_HOT_TEXT_SCRIPT_NOW ${now})
endif()

# _osprey_layout_link(target): a shared library or plug-in linked with the tuned script.
function(_osprey_layout_link target)
  if(NOT OSPREY_HOT_TEXT_SCRIPT)
    return()
  endif()
  set(now "$<BOOL:$<TARGET_PROPERTY:${target},OSPREY_BINDS_AT_LOAD>>")
  target_link_options(${target} PRIVATE
                      "LINKER:-T,$<IF:${now},${OSPREY_HOT_TEXT_SCRIPT_NOW},${OSPREY_HOT_TEXT_SCRIPT}>")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${OSPREY_HOT_TEXT_SCRIPT} ${OSPREY_HOT_TEXT_SCRIPT_NOW})
endfunction()
