# The circuit expander at netlist scale: nested and flat circuits and a deep chain expanded
# into a counting listener, beside ngspice (Debian) loading the same circuits.
if(TARGET libgranite_circuit_expander)
  osprey_add_bench(granite_expander_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/expander/expander_bench.cpp
    PRIVATE granite::circuit_expander granite::language osprey::osprey)
endif()
