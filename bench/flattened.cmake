# The flattened circuit at netlist scale: filling it with two-pin devices through the device
# registry (time and bytes per device), its text report, applying a reduction report, and
# ngspice (Debian) loading the same number of resistors as the reference.
if(TARGET libgranite_circuit_flattened)
  osprey_add_bench(granite_flattened_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/flattened/flattened_bench.cpp
    PRIVATE granite::circuit_flattened granite::ast osprey::osprey)
endif()
