# The netlist output's stored settings: export and import of a text with 10^3 global parameters
# and 10^3 plot variables (the stored names are looked up one by one); the registration and
# copying of the models of a 10^4-component design.
if(TARGET lumenta::netlist)
  osprey_add_bench(host_netlist_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_netlist/settings_bench.cpp
            ${CMAKE_CURRENT_LIST_DIR}/host_netlist/models_bench.cpp
    PRIVATE lumenta::netlist)
endif()
