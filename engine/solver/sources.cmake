# The solver circuit: the devices, nodes, matrices and vectors of one simulation, the device
# passes the Newton solvers and the analyses call through their interfaces (newton_circuit,
# circuit_link), and the topology checker that runs before the matrices are set up.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/topo_result.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/topology.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/circuit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/circuit_matrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/circuit_partition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/circuit_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/circuit_nodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/circuit_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/circuit_ic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/circuit_params.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/circuit_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/circuit_analyses.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
