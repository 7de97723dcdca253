# Assertions and ageing: the records of assertion violations and reports, and the run's
# assertion registry, the assertion base with its violation state machine, the min/max
# assertion and the net-assertion rules.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/assert_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/assertions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/assert_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/assert_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/assert_minmax.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/assert_factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/net_assertions.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_assertions.msg)
