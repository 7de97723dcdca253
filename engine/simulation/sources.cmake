# Simulation driver: the engine's transmitter, its option table, the hardware-description ward
# and the walkers that build a simulation's job from the parse tree.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/transmitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/option_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/hdl_ward.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/simulation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/simulation_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/task_expansion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/task_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/task_analyses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/task_link_adapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/controller_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/task_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/task_group.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ftsx_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ftsx_interface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/options_walker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/simulation_impl_sweep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/simulation_impl_analysis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/actions_analyses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/actions_analyses_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_walker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sweep_walker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/subtol_walker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/nodeset_walker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/hdl_walker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/actions_monte_carlo_impl_distributions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/actions_monte_carlo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/actions_monte_carlo_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/actions_monte_carlo_derived.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/actions_monte_carlo_runs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/monte_carlo_walker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/netlist_walker.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_simulation.msg)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_task.msg)
