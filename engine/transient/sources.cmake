# Transient analysis: the statement's parameters and the alarms.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/transient_alarm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_tran_params.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_transient.msg)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_transient_talarm.msg)

# Transient step control: the time-step records, the server and its clients.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/timestep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/timestep_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/timestep_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/timestep_clients.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/timestep_event_clients.cpp)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_transient_tstep.msg)

# The state machines, run statistics and progress lines of a transient run.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_tran_impl_fsm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_tran_impl_stats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_tran_impl_progress.cpp)

# The transient run: the analysis object, its set-up, time loop, outputs and restart.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_tran.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_tran_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_tran_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_tran_outputs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_tran_restart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_tran_display.cpp)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_transient_trun.msg
                    ${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_transient_bench.msg)
