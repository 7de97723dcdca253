# The netlist generator's both passes over a synthetic project of 10^3 and 10^4 components, a
# tenth of them subcircuit calls into a 5 MB library; each run's netlist is checked.
if(TARGET lumenta::netlist)
  osprey_add_bench(host_generate_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_generate/generate_bench.cpp
    PRIVATE lumenta::netlist)
endif()
