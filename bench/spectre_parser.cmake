# Parsing the Spectre dialect: generated meshes of resistors and capacitors with parameter
# expressions (10^4, 10^5 and 10^6 element lines) in process beside the native dialect on the
# equivalent netlist, and whole processes side by side with ngspice -b loading the SPICE
# equivalent (lines per second, peak memory, ratios); one expression of 10^3 and 10^4 terms.
if(TARGET granite_parser_spectre_core AND TARGET granite_parser_voltaic3_core)
  osprey_add_bench(granite_parser_spectre_bench
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/parser/spectre_parse_bench.cpp
      ${CMAKE_CURRENT_LIST_DIR}/parser/process_run.cpp
    PRIVATE granite_parser_spectre_core granite_parser_voltaic3_core)
endif()
