# Newton iteration and linear solvers.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/matrix_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vector_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/node_checker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/linsys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gmres_solver.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
