# Target helpers: every deliverable is declared through one of these, so that warnings,
# sanitizers, output directories and run paths are set in one place.
#
# The run-time tree in the build directory mirrors an installation:
#   bin/<platform>/   programs (the installation root is the program path less three components)
#   bin/              convenience links to the programs
#   lib/              shared libraries
#   plugins/          plug-ins, loaded by name at run time
#   messages/         message catalogues
#   doc/              help topics
#   tests/            test executables (not installed)

set(OSPREY_PLATFORM "l64" CACHE STRING "Platform name of this build (directory under bin and lib)")
set(OSPREY_SANITIZE "" CACHE STRING "Comma-separated sanitizers, e.g. address,undefined")

set(OSPREY_RUNTIME_DIR ${CMAKE_BINARY_DIR})
set(OSPREY_BIN_DIR ${OSPREY_RUNTIME_DIR}/bin/${OSPREY_PLATFORM})
set(OSPREY_LIB_DIR ${OSPREY_RUNTIME_DIR}/lib)
set(OSPREY_PLUGIN_DIR ${OSPREY_RUNTIME_DIR}/plugins)
set(OSPREY_MESSAGE_DIR ${OSPREY_RUNTIME_DIR}/messages)
set(OSPREY_TEST_DIR ${OSPREY_RUNTIME_DIR}/tests)
set(OSPREY_DOC_DIR ${OSPREY_RUNTIME_DIR}/doc)
file(MAKE_DIRECTORY ${OSPREY_DOC_DIR} ${OSPREY_MESSAGE_DIR} ${OSPREY_PLUGIN_DIR} ${OSPREY_LIB_DIR} ${OSPREY_BIN_DIR})

set(OSPREY_FUZZ OFF CACHE BOOL "Build the libFuzzer targets of fuzz/ (clang only; no tests)")

# Sanitizer (and fuzzing) instrumentation, shared by our code and the generated scanners and
# grammars: the grammar actions are most of a parser, so they are checked too.
add_library(osprey_instrumentation INTERFACE)
if(OSPREY_SANITIZE)
  # Every finding ends the test that made it.
  target_compile_options(osprey_instrumentation INTERFACE -fsanitize=${OSPREY_SANITIZE}
                         -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(osprey_instrumentation INTERFACE -fsanitize=${OSPREY_SANITIZE})
endif()
if(OSPREY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "OSPREY_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  # Coverage feedback in every library; only the fuzz targets link the fuzzer's main.
  target_compile_options(osprey_instrumentation INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Code layout of the uninstrumented builds: each function in a section of its own, so that the
# shared objects can be linked with the functions common runs execute at the front of their text
# (cmake/hot_text.txt, written by scripts/hot_text.sh). The kernel maps a library's file pages
# 64 KB at a time around each page touched, and the few functions a run executes, spread among
# the many it never does, made the text most of the resident memory of a short run. Only the
# order of the functions changes, not their code. The instrumented builds keep the plain layout,
# and so do programs (tests among them), which are small or not run by users.
set(_osprey_into_shared_objects "$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>")
add_library(osprey_code_layout INTERFACE)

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
  if(at EQUAL -1)
    return()
  endif()
  file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/hot_text.txt hot)
  string(REPLACE "${anchor}" "    *(.text.startup .text.startup.*)\n${hot}${anchor}" script "${script}")
  # The generated scanners' read-only data last, but for their texts, constants and type names:
  # their transition tables are most of the data of the objects that hold them, and a run reads
  # only the rows placed at their front, so the texts, constants, type names and parser tables
  # that every run reads lie together before them instead of a page of them after the tables.
  set(rodata "  .rodata         : { *(.rodata .rodata.* .gnu.linkonce.r.*) }\n")
  string(REPLACE "${rodata}" "  .rodata         : { EXCLUDE_FILE(*_scanner.cpp.o) *(.rodata .rodata.* .gnu.linkonce.r.*) *(.rodata.str* .rodata.cst* .rodata._ZTS*) *(.rodata .rodata.* .gnu.linkonce.r.*) }\n" script "${script}")
  file(WRITE ${dir}/${name}.ld "${script}")
  set(${var} ${dir}/${name}.ld PARENT_SCOPE)
endfunction()

if(NOT OSPREY_SANITIZE AND NOT OSPREY_FUZZ)
  target_compile_options(osprey_code_layout INTERFACE $<${_osprey_into_shared_objects}:-ffunction-sections>)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/hot_text.txt)
  _osprey_hot_text_script(OSPREY_HOT_TEXT_SCRIPT hot_text_lazy)
  _osprey_hot_text_script(OSPREY_HOT_TEXT_SCRIPT_NOW hot_text_now -Wl,-z,now)
  if(NOT OSPREY_HOT_TEXT_SCRIPT OR NOT OSPREY_HOT_TEXT_SCRIPT_NOW)
    message(STATUS "The linker's script has another form: the shared objects keep the plain layout")
    unset(OSPREY_HOT_TEXT_SCRIPT)
  endif()
endif()

# Inline functions (members defined in their class, templates' members among them) are not
# exported: every object that calls one has its own copy, which the dynamic list below already
# binds inside each object, so the exports only filled the symbol tables that every run maps
# and the loader searches (three in ten of the exports). Their static variables
# stay exported and unique, and so do vtables and type information. Only comparing the address
# of an inline function taken in two objects would tell the copies apart. Programs export nothing.
add_library(osprey_exports INTERFACE)
target_compile_options(osprey_exports INTERFACE
                       $<$<AND:$<COMPILE_LANGUAGE:CXX>,${_osprey_into_shared_objects}>:-fvisibility-inlines-hidden>)

add_library(osprey_warnings INTERFACE)
target_compile_options(osprey_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                             -Woverloaded-virtual -Wold-style-cast>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
target_link_libraries(osprey_warnings INTERFACE osprey_instrumentation osprey_code_layout osprey_exports)

# Relaxed warnings for generated scanners and parsers.
add_library(osprey_generated_warnings INTERFACE)
target_compile_options(osprey_generated_warnings INTERFACE -Wall -Wno-unused-function -Wno-sign-compare)
target_link_libraries(osprey_generated_warnings INTERFACE osprey_instrumentation osprey_code_layout osprey_exports)
if(OSPREY_FUZZ)
  # Under the sanitizers and coverage, clang's optimiser spends a quarter of an hour and more
  # on the native grammar's parse function at -O1, a minute at -O0: the generated code is built
  # unoptimised, still fully instrumented.
  target_compile_options(osprey_generated_warnings INTERFACE -O0)
endif()

# Shared objects bind their own functions, vtables and type information when they are linked:
# the loader would otherwise look up every such call, vtable slot, function address and type by
# name in every loaded library as a plug-in opens, which was most of the start of a short run.
# Their data (globals, statics of inline functions) stays bound at run time, so it stays unique.
# The launcher gives the linker the list of that data, read from the objects with nm.
if(CMAKE_NM)
  set(OSPREY_SHARED_LINK_LAUNCHER sh ${CMAKE_CURRENT_LIST_DIR}/link_shared_object.sh ${CMAKE_NM})
else()
  set(OSPREY_SHARED_LINK_LAUNCHER sh ${CMAKE_CURRENT_LIST_DIR}/link_shared_object.sh nm)
endif()

# Relative relocations packed as bitmaps (DT_RELR), where linker and C library know them: the
# loader applies a library's thousands of pointer fix-ups from a table some hundred times
# smaller, so a short run reads fewer pages of relocations and loops less.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" OSPREY_PACK_RELATIVE_RELOCS)

# A weak reference that nothing on the link line defines is settled as null by the linker. Every
# object's start files refer weakly to the profiler's and the transactional-memory library's
# hooks (__gmon_start__, _ITM_registerTMCloneTable, _ITM_deregisterTMCloneTable), which no run
# loads: the loader otherwise looked each of them up in every object of the scope for every
# library and plug-in, finding nothing. A weak reference to a symbol of a linked library stays
# bound at run time; code that wants an optional symbol from an object it does not link must
# look it up with dlsym. The instrumented builds keep the toolchain's default, for the hooks
# their run-time libraries may provide.
if(NOT OSPREY_SANITIZE AND NOT OSPREY_FUZZ)
  check_linker_flag(CXX "-Wl,-z,nodynamic-undefined-weak" OSPREY_STATIC_UNDEFINED_WEAK)
endif()

function(_osprey_settle_undefined_weak target)
  if(OSPREY_STATIC_UNDEFINED_WEAK)
    target_link_options(${target} PRIVATE -Wl,-z,nodynamic-undefined-weak)
  endif()
endfunction()

# The exports nothing else in the build binds to are left out of a library's dynamic symbols
# (cmake/link_shared_object.sh says why) in the optimised uninstrumented builds. Others keep
# every export: a debug build's objects call functions an optimised build inlines. A list is
# written from a build with the option off; code that comes to bind to a listed function needs
# the list written again (or the function's line taken out).
set(_osprey_hiding_default ON)
if(OSPREY_SANITIZE OR OSPREY_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(_osprey_hiding_default OFF)
endif()
option(OSPREY_HIDE_UNUSED_EXPORTS "Leave the exports no other deliverable binds to out of the libraries"
       ${_osprey_hiding_default})
set(OSPREY_HIDDEN_EXPORTS_DIR ${CMAKE_CURRENT_LIST_DIR}/hidden_exports)

# The tests call many of the functions the lists hide, so each library has a twin with every
# export in tests/lib, which the test and benchmark programs link and load first
# (cmake/link_shared_object.sh and cmake/link_test_program.sh say how).
set(OSPREY_TWIN_DIR ${OSPREY_TEST_DIR}/lib)
if(OSPREY_HIDE_UNUSED_EXPORTS)
  set(_osprey_hiding ON)
else()
  set(_osprey_hiding OFF)
endif()
set(OSPREY_TEST_LINK_LAUNCHER sh ${CMAKE_CURRENT_LIST_DIR}/link_test_program.sh ${OSPREY_LIB_DIR} ${OSPREY_TWIN_DIR})

# _osprey_shared_link(target twins): twins is the twins' directory for a library the tests may
# call into, "plugin" for a plug-in (which keeps only its C entry points and data exported),
# "-" for test libraries and test plug-ins.
function(_osprey_shared_link target twins)
  set(hidden -)
  if(OSPREY_HIDE_UNUSED_EXPORTS AND EXISTS ${OSPREY_HIDDEN_EXPORTS_DIR}/${target}.txt)
    set(hidden ${OSPREY_HIDDEN_EXPORTS_DIR}/${target}.txt)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${hidden})
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_LINKER_LAUNCHER "${OSPREY_SHARED_LINK_LAUNCHER};${hidden};${twins};${_osprey_hiding}"
    C_LINKER_LAUNCHER "${OSPREY_SHARED_LINK_LAUNCHER};${hidden};${twins};${_osprey_hiding}")
  if(OSPREY_PACK_RELATIVE_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
  _osprey_settle_undefined_weak(${target})
  if(OSPREY_HOT_TEXT_SCRIPT)
    # The linker picks its script by the options, binding at load among them (osprey_bind_at_load).
    set(now "$<BOOL:$<TARGET_PROPERTY:${target},OSPREY_BINDS_AT_LOAD>>")
    target_link_options(${target} PRIVATE
                        "LINKER:-T,$<IF:${now},${OSPREY_HOT_TEXT_SCRIPT_NOW},${OSPREY_HOT_TEXT_SCRIPT}>")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${OSPREY_HOT_TEXT_SCRIPT}
                                                               ${OSPREY_HOT_TEXT_SCRIPT_NOW})
  endif()
endfunction()

# What the platform layer opens by name (plug-ins and the companion libraries) is linked to bind
# every symbol as it is opened, so one that needs a symbol no library provides is refused with the
# loader's message, as before. dynamic_library::open asks for lazy binding, so the libraries such
# an object brings bind each function at its first call, as the program's own libraries already
# do: most functions of the engine's libraries are never called in a short run, and binding them
# all was a tenth of its start. A test checks that every library finds each symbol it needs.
function(osprey_bind_at_load target)
  target_link_options(${target} PRIVATE -Wl,-z,now)
  set_target_properties(${target} PROPERTIES OSPREY_BINDS_AT_LOAD ON)
endfunction()

# WARNINGS names the warnings target (osprey_warnings unless given).
function(_osprey_common target)
  cmake_parse_arguments(A "" "WARNINGS" "SOURCES;PUBLIC;PRIVATE;INCLUDE;PRIVATE_INCLUDE;DEFINES" ${ARGN})
  if(NOT A_WARNINGS)
    set(A_WARNINGS osprey_warnings)
  endif()
  target_sources(${target} PRIVATE ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_WARNINGS})
  if(A_PUBLIC)
    target_link_libraries(${target} PUBLIC ${A_PUBLIC})
  endif()
  if(A_PRIVATE)
    target_link_libraries(${target} PRIVATE ${A_PRIVATE})
  endif()
  if(A_INCLUDE)
    target_include_directories(${target} PUBLIC ${A_INCLUDE})
  endif()
  if(A_PRIVATE_INCLUDE)
    target_include_directories(${target} PRIVATE ${A_PRIVATE_INCLUDE})
  endif()
  if(A_DEFINES)
    target_compile_definitions(${target} PRIVATE ${A_DEFINES})
  endif()
endfunction()

# osprey_add_library(libname [TEST] SOURCES ... [PUBLIC deps] [PRIVATE deps] [INCLUDE dirs] [ALIAS ns::name])
# Target "libfoo" produces lib/libfoo.so. TEST libraries serve tests only: not installed, and
# not built in fuzz builds.
function(osprey_add_library name)
  cmake_parse_arguments(L "TEST" "ALIAS" "" ${ARGN})
  if(L_TEST AND OSPREY_FUZZ)
    return()
  endif()
  add_library(${name} SHARED)
  if(L_TEST)
    _osprey_shared_link(${name} -)
  else()
    _osprey_shared_link(${name} ${OSPREY_TWIN_DIR})
  endif()
  string(REGEX REPLACE "^lib" "" out ${name})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${out}
    LIBRARY_OUTPUT_DIRECTORY ${OSPREY_LIB_DIR}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
  _osprey_common(${name} ${L_UNPARSED_ARGUMENTS})
  if(L_ALIAS)
    add_library(${L_ALIAS} ALIAS ${name})
  endif()
  if(NOT L_TEST)
    install(TARGETS ${name} LIBRARY DESTINATION lib)
  endif()
endfunction()

# osprey_add_plugin(name [TEST] SOURCES ... [PUBLIC/PRIVATE deps])
# A loadable module plugins/<name>.so; only symbols marked OSPREY_PLUGIN_EXPORT are visible.
# TEST plug-ins go to tests/plugins/ and are not installed.
function(osprey_add_plugin name)
  cmake_parse_arguments(P "TEST" "" "" ${ARGN})
  add_library(${name} MODULE)
  if(P_TEST)
    _osprey_shared_link(${name} -)
  else()
    _osprey_shared_link(${name} plugin)
  endif()
  set(dir ${OSPREY_PLUGIN_DIR})
  set(rpath "$ORIGIN/../lib")
  if(P_TEST)
    set(dir ${OSPREY_TEST_DIR}/plugins)
    set(rpath "$ORIGIN/../../lib")
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${dir}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${rpath}")
  osprey_bind_at_load(${name})
  _osprey_common(${name} ${P_UNPARSED_ARGUMENTS})
  if(NOT P_TEST)
    install(TARGETS ${name} LIBRARY DESTINATION plugins)
  endif()
endfunction()

# osprey_add_core(name [STATIC] [GENERATED] [HIDDEN] SOURCES ... [PUBLIC/PRIVATE deps]
#                 [INCLUDE dirs] [PRIVATE_INCLUDE dirs] [DEFINES defs])
# The code of a plug-in (or of a library and its plug-in) compiled once, position-independent,
# into an OBJECT library (a static one with STATIC), which the deliverable, its tests and its
# benchmarks all link. GENERATED code (scanners, grammars) builds with the relaxed warnings;
# HIDDEN code with hidden visibility, as a plug-in's own sources are.
function(osprey_add_core name)
  cmake_parse_arguments(C "STATIC;GENERATED;HIDDEN" "" "" ${ARGN})
  if(C_STATIC)
    add_library(${name} STATIC)
  else()
    add_library(${name} OBJECT)
  endif()
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(C_HIDDEN)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  if(C_GENERATED)
    _osprey_common(${name} WARNINGS osprey_generated_warnings ${C_UNPARSED_ARGUMENTS})
  else()
    _osprey_common(${name} ${C_UNPARSED_ARGUMENTS})
  endif()
endfunction()

# osprey_add_program(name SOURCES ... [PUBLIC/PRIVATE deps])
# A program in bin/<platform>/ with a link in bin/.
function(osprey_add_program name)
  add_executable(${name})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${OSPREY_BIN_DIR}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN/../../lib")
  _osprey_settle_undefined_weak(${name})
  _osprey_common(${name} ${ARGN})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${OSPREY_PLATFORM}/${name}
            ${OSPREY_RUNTIME_DIR}/bin/${name})
  install(TARGETS ${name} RUNTIME DESTINATION bin/${OSPREY_PLATFORM})
  install(CODE "file(CREATE_LINK ${OSPREY_PLATFORM}/${name} \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${name} SYMBOLIC)")
endfunction()

# osprey_add_test(name SOURCES ... [PUBLIC/PRIVATE deps] [LABELS unit;netlist;slow])
# A GoogleTest executable in tests/, registered with CTest. Tests see OSPREY_BUILD_ROOT (the
# run-time tree) and OSPREY_SOURCE_ROOT (for fixtures) as compile definitions.
function(osprey_add_test name)
  if(OSPREY_FUZZ)
    return() # the fuzz build makes fuzz targets only
  endif()
  cmake_parse_arguments(T "" "" "LABELS" ${ARGN})
  add_executable(${name})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${OSPREY_TEST_DIR}
    BUILD_RPATH "${OSPREY_TWIN_DIR};${OSPREY_LIB_DIR}"
    CXX_LINKER_LAUNCHER "${OSPREY_TEST_LINK_LAUNCHER}")
  _osprey_common(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    OSPREY_BUILD_ROOT="${OSPREY_RUNTIME_DIR}"
    OSPREY_SOURCE_ROOT="${CMAKE_SOURCE_DIR}"
    OSPREY_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}")
endfunction()

# osprey_add_test_library(name SOURCES ... [PUBLIC/PRIVATE deps] [INCLUDE dirs] [ALIAS ns::name])
# A static library of test helpers that the tests of several components share; not installed
# and not built in fuzz builds.
function(osprey_add_test_library name)
  if(OSPREY_FUZZ)
    return()
  endif()
  cmake_parse_arguments(L "" "ALIAS" "" ${ARGN})
  add_library(${name} STATIC)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  _osprey_common(${name} ${L_UNPARSED_ARGUMENTS})
  if(L_ALIAS)
    add_library(${L_ALIAS} ALIAS ${name})
  endif()
endfunction()

# osprey_add_bench(name SOURCES ... [PRIVATE deps]): a Google Benchmark program in bench/.
function(osprey_add_bench name)
  if(OSPREY_FUZZ)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${OSPREY_RUNTIME_DIR}/bench
    BUILD_RPATH "${OSPREY_TWIN_DIR};${OSPREY_LIB_DIR}"
    CXX_LINKER_LAUNCHER "${OSPREY_TEST_LINK_LAUNCHER}")
  _osprey_common(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main)
endfunction()

# osprey_add_messages(file ...): ships message catalogues into messages/.
function(osprey_add_messages)
  foreach(f ${ARGN})
    get_filename_component(base ${f} NAME)
    configure_file(${f} ${OSPREY_MESSAGE_DIR}/${base} COPYONLY)
    install(FILES ${f} DESTINATION messages)
  endforeach()
endfunction()

# osprey_add_help_topics(file ...): ships help topic files into doc/.
function(osprey_add_help_topics)
  foreach(f ${ARGN})
    get_filename_component(base ${f} NAME)
    configure_file(${f} ${OSPREY_DOC_DIR}/${base} COPYONLY)
    install(FILES ${f} DESTINATION doc)
  endforeach()
endfunction()

# osprey_add_fuzzer(name SOURCES ... [PRIVATE deps]): a libFuzzer target in fuzz/ of the build
# tree (fuzz builds only). Its seed corpus and dictionary live beside its source.
function(osprey_add_fuzzer name)
  add_executable(${name})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${OSPREY_RUNTIME_DIR}/fuzz
    BUILD_RPATH "${OSPREY_LIB_DIR}")
  _osprey_common(${name} ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
