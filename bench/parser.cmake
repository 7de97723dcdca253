# Parsing the native and the PSpice dialects: generated netlists of 10k, 100k and 1M resistor
# lines, in process and side by side with ngspice -b (lines per second, peak memory, ratios);
# PSpice comment blocks and include files; a model library of 10^4 models and 10^3 subcircuits
# read through .LIB, side by side with the native dialect and ngspice -b.
if(TARGET granite_parser_pspice_core AND TARGET granite_parser_voltaic3_core)
  osprey_add_bench(granite_parser_bench
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/parser/parse_bench.cpp
      ${CMAKE_CURRENT_LIST_DIR}/parser/process_run.cpp
      ${CMAKE_CURRENT_LIST_DIR}/parser/resistor_netlist.cpp
      ${CMAKE_CURRENT_LIST_DIR}/parser/model_library.cpp
    PRIVATE granite_parser_pspice_core granite_parser_voltaic3_core)
endif()

# Parsing the IsSpice dialect: generated chains of 10k, 100k and 1M element lines in process
# beside the native dialect, and each in a process of its own beside ngspice -b; *#SAVE against
# .PRINT lines; comment blocks before a "+" line; a model library of 10^4 models and 10^3
# subcircuits read through .INCLUDE, side by side with the native dialect and ngspice -b.
if(TARGET granite_parser_isspice_core AND TARGET granite_parser_voltaic3_core)
  osprey_add_bench(granite_parser_isspice_bench
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/parser/isspice_parse_bench.cpp
      ${CMAKE_CURRENT_LIST_DIR}/parser/process_run.cpp
      ${CMAKE_CURRENT_LIST_DIR}/parser/resistor_netlist.cpp
      ${CMAKE_CURRENT_LIST_DIR}/parser/model_library.cpp
    PRIVATE granite_parser_isspice_core granite_parser_voltaic3_core)
endif()
