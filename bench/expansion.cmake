# The whole road from a native netlist to the flattened circuit (parse, conversion, scope
# resolution, expansion with the expansion walker) beside ngspice (Debian) loading the same file.
if(TARGET libgranite_circuit_hco2fco AND TARGET libgranite_circuit_expander AND
   TARGET libgranite_circuit_ast2hco AND TARGET granite_parser_voltaic3_core)
  osprey_add_bench(granite_expansion_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/expansion/expansion_bench.cpp
    PRIVATE granite::circuit_hco2fco granite::circuit_expander granite::circuit_ast2hco
            granite_parser_voltaic3_core osprey::osprey)
endif()
