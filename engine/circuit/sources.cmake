# Simulator circuit and stamps.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/stamp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/stamps.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_circuit.msg)
