# Source functions: the function base, the table of functions by name and every waveform and
# behavioural function kind.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/function.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_pulse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_sin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_exp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_sffm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_am.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_pwl.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_sources.msg)
