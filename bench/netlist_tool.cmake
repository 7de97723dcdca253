# The netlist checking tool beside the simulator's own front end on the same netlists, as the
# programs users run (separate processes).
if(TARGET granite_netlist AND TARGET voltaic)
  osprey_add_bench(granite_netlist_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/netlist_tool/netlist_tool_bench.cpp)
  target_compile_definitions(granite_netlist_bench PRIVATE OSPREY_BUILD_ROOT="${OSPREY_RUNTIME_DIR}")
  add_dependencies(granite_netlist_bench granite_netlist voltaic)
endif()
