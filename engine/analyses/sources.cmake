# DC analyses: the root class of every analysis with its parameter sets, the DC operating-point
# flow, the operating-point analysis, sweeps, the accuracy presets and the sub-tolerances.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/params.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_initial_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/op_solution.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dcflow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_op.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sweep_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sweep_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_sweep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_sweep_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_nested_sweep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_dc_sweep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_task_sweep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_dc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/subtol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/accuracy_settings.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_analyses.msg)
