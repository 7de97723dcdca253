# The tree-to-hierarchy conversion of generated native netlists (flat resistor lines, and cells
# of nested subcircuits) beside the parse of the same text, with both memory reports.
if(TARGET libgranite_circuit_ast2hco AND TARGET granite_parser_voltaic3_core)
  osprey_add_bench(granite_circuit_ast2hco_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/builders/ast2hco_bench.cpp
    PRIVATE granite::circuit_ast2hco granite_parser_voltaic3_core)
endif()
