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

# Every target builds with hidden visibility: a shared library exports what its include/
# declares, marked with its own export macro (include/<prefix>/export.h), and a plug-in only its
# C entry points (OSPREY_PLUGIN_EXPORT). Inline member functions are not exported either: every
# object that calls one has its own copy. Their statics, and the type information and vtables
# of the marked classes, stay exported, so each is one object in the process.
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

add_library(osprey_warnings INTERFACE)
target_compile_options(osprey_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                             -Woverloaded-virtual -Wold-style-cast>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
target_link_libraries(osprey_warnings INTERFACE osprey_instrumentation)

# Relaxed warnings for generated scanners and parsers.
add_library(osprey_generated_warnings INTERFACE)
target_compile_options(osprey_generated_warnings INTERFACE -Wall -Wno-unused-function -Wno-sign-compare)
target_link_libraries(osprey_generated_warnings INTERFACE osprey_instrumentation)
if(OSPREY_FUZZ)
  # Under the sanitizers and coverage, clang's optimiser spends a quarter of an hour and more
  # on the native grammar's parse function at -O1, a minute at -O0: the generated code is built
  # unoptimised, still fully instrumented.
  target_compile_options(osprey_generated_warnings INTERFACE -O0)
endif()

# OSPREY_LAYOUT_TUNING (off by default): the hot functions and scanner states placed first.
include(osprey_layout)

include(CheckLinkerFlag)

# Relative relocations packed as bitmaps (DT_RELR), where linker and C library know them: the
# loader applies a library's thousands of pointer fix-ups from a table some hundred times
# smaller, so a short run reads fewer pages of relocations and loops less.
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

# _osprey_shared_link(target): how a shared library or plug-in is linked. It binds its own
# exported functions when it is linked: a call from one of its functions to another exported
# one is then a direct call, not one through the loader's table. Data (globals, statics of
# inline functions, vtables and type information) stays bound at run time, so that each stays
# one object in the process, also when a program holds a copy of it.
function(_osprey_shared_link target)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
  if(OSPREY_PACK_RELATIVE_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
  _osprey_settle_undefined_weak(${target})
  _osprey_layout_link(${target})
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
  # The public include directories, for the installation.
  set(include_dirs "")
  set(in_include OFF)
  foreach(arg ${L_UNPARSED_ARGUMENTS})
    if(arg MATCHES "^(SOURCES|PUBLIC|PRIVATE|INCLUDE|PRIVATE_INCLUDE|DEFINES|WARNINGS)$")
      set(in_include OFF)
      if(arg STREQUAL "INCLUDE")
        set(in_include ON)
      endif()
    elseif(in_include)
      list(APPEND include_dirs ${arg})
    endif()
  endforeach()
  if(L_TEST AND OSPREY_FUZZ)
    return()
  endif()
  add_library(${name} SHARED)
  _osprey_shared_link(${name})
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
    osprey_install_headers(${include_dirs})
    set_property(GLOBAL APPEND PROPERTY OSPREY_DELIVERED_LIBRARIES ${name})
  endif()
endfunction()

# osprey_install_headers(dir ...): installs the public headers of a delivered library (the
# contents of its include directories) under include/ of the installation.
function(osprey_install_headers)
  foreach(dir ${ARGN})
    install(DIRECTORY ${dir}/ DESTINATION include)
  endforeach()
endfunction()

# osprey_write_package_config(): after every library is declared, writes the CMake package
# that a build outside this tree finds in an installation (find_package(osprey), with
# CMAKE_PREFIX_PATH naming the installation): one imported target osprey::<name> per delivered
# library (libvoltaic_solver is osprey::voltaic_solver), with the installed headers and the
# libraries and third-party targets its headers need, and OSPREY_PLUGIN_DIR, the installed
# plug-ins. The run-time tree's layout is the installation's, so the package finds everything
# relative to itself.
function(osprey_write_package_config)
  get_property(libraries GLOBAL PROPERTY OSPREY_DELIVERED_LIBRARIES)
  set(body "")
  set(third_party "")
  foreach(lib ${libraries})
    string(REGEX REPLACE "^lib" "" short ${lib})
    set(links "")
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    if(NOT deps)
      set(deps "")
    endif()
    foreach(dep ${deps})
      # Boost's and oneTBB's imported targets are seen only in the directories that found them.
      if(dep MATCHES "^Boost::" OR dep STREQUAL "TBB::tbb")
        list(APPEND links ${dep})
        list(APPEND third_party ${dep})
        continue()
      endif()
      if(NOT TARGET ${dep})
        continue() # generator expressions, plain flags and other imported targets
      endif()
      get_target_property(real ${dep} ALIASED_TARGET)
      if(NOT real)
        set(real ${dep})
      endif()
      if(real STREQUAL "osprey_framework")
        list(APPEND links osprey::osprey)
      elseif(real IN_LIST libraries)
        string(REGEX REPLACE "^lib" "osprey::" name ${real})
        list(APPEND links ${name})
      endif()
    endforeach()
    string(APPEND body "add_library(osprey::${short} SHARED IMPORTED)\n"
                       "set_target_properties(osprey::${short} PROPERTIES\n"
                       "  IMPORTED_LOCATION \"\${_osprey_prefix}/lib/$<TARGET_FILE_NAME:${lib}>\"\n"
                       "  INTERFACE_INCLUDE_DIRECTORIES \"\${_osprey_prefix}/include\"\n"
                       "  INTERFACE_LINK_LIBRARIES \"${links}\")\n")
  endforeach()
  list(REMOVE_DUPLICATES third_party)
  set(components "")
  foreach(t ${third_party})
    if(t MATCHES "^Boost::(.+)$" AND NOT CMAKE_MATCH_1 STREQUAL "boost")
      list(APPEND components ${CMAKE_MATCH_1})
    endif()
  endforeach()
  string(CONCAT head "# The osprey simulator's libraries and headers, as installed (written by its build).\n"
           "get_filename_component(_osprey_prefix \"\${CMAKE_CURRENT_LIST_DIR}/../../..\" ABSOLUTE)\n"
           "include(CMakeFindDependencyMacro)\n"
           "find_dependency(Boost 1.74 COMPONENTS ${components})\n"
           "find_dependency(TBB)\n"
           "set(OSPREY_PLUGIN_DIR \"\${_osprey_prefix}/plugins\")\n"
           "if(NOT TARGET osprey::osprey)\n")
  set(file ${CMAKE_BINARY_DIR}/cmake/osprey-config.cmake)
  file(GENERATE OUTPUT ${file} CONTENT "${head}${body}endif()\n")
  install(FILES ${file} DESTINATION lib/cmake/osprey)
endfunction()

# osprey_add_plugin(name [TEST] SOURCES ... [PUBLIC/PRIVATE deps])
# A loadable module plugins/<name>.so; only symbols marked OSPREY_PLUGIN_EXPORT are visible.
# TEST plug-ins go to tests/plugins/ and are not installed.
function(osprey_add_plugin name)
  cmake_parse_arguments(P "TEST" "" "" ${ARGN})
  add_library(${name} MODULE)
  _osprey_shared_link(${name})
  set(dir ${OSPREY_PLUGIN_DIR})
  set(rpath "$ORIGIN/../lib")
  if(P_TEST)
    set(dir ${OSPREY_TEST_DIR}/plugins)
    set(rpath "$ORIGIN/../../lib")
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${dir}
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

# osprey_soname(out library): the soname of a shared library file, for code that loads the
# library by name when it first needs it (what the linker would record, so the loader finds the
# same library the build found).
function(osprey_soname out library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump ERROR_QUIET)
  string(REGEX MATCH "SONAME[ \t]+([^ \t\r\n]+)" found "${dump}")
  if(NOT found)
    message(FATAL_ERROR "cannot read the soname of ${library} (objdump: ${CMAKE_OBJDUMP})")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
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
    BUILD_RPATH "${OSPREY_LIB_DIR}")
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
    TEST_LIST ${name}_TESTS)
  # The labels are set by a script of our own that CTest reads after the discovered tests:
  # passed through the discovery's PROPERTIES, every label after the first became a property
  # name of its own and was lost.
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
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
    BUILD_RPATH "${OSPREY_LIB_DIR}")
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
