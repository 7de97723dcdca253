# Engine-wide declarations every room uses: the message channels, the analysis and control
# ids, the netlist items for programmatic use, the device input record and the co-simulation
# hub with its client interface.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/global_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sim_interface_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/generic.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
