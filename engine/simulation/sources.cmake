# Simulation driver: the engine's message channels, its option table and the co-simulation hub.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/global_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/transmitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/option_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sim_interface_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/hdl_ward.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/simulation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/simulation_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/task_expansion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/task_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/task_group.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ftsx_output.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_simulation.msg)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_task.msg)
