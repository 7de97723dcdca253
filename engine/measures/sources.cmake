# Measures: the measure base, its records, the dependency tree, the measurement store with its
# value cells, the function measure and the vavo summary measure.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/measure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/measure_expr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/measure_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/measurements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/measurements_storage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/measure_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/measure_func.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/measure_vavo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/measure_factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/measure_selector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/measure_output_callbacks.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_measures.msg)
