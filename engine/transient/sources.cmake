# Transient analysis: the breakpoint list and its schedulers.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/breakpoints.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_transient.msg)
