# Newton iteration and linear solvers.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/matrix_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vector_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/node_checker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/linsys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gmres_solver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/newton_circuit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/newton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/newton_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/newton_diagnostics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/newton_krylov.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/newton_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/newton_op.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/homotopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/newton_ptc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pst.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/jacobian_repeat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/newton_tran.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/newton_turbo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/newton_coupled.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_newton.msg)
