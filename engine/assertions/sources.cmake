# Assertions and ageing: the records of assertion violations and reports.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/assert_data.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
