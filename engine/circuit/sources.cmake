# The records the devices, solvers and analyses share: stamps and their shapes, solution
# results, capacitance nodes and tables, integration and interpolation, crossings, solver nodes,
# initial values, save and restore, and the node-mapping dump.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/stamp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/stamps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/results.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/capacitance_node.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/integration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/interpolation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cross.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/node_dmu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/initial_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/save_restore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/results_restart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/capacitance_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/nodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/node_mapping_object.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_circuit.msg)
