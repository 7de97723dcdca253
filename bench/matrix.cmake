# Matrix benchmarks: the Sparse-based solver matrix against KLU (SuiteSparse, benchmark only).
find_path(VOLTAIC_KLU_INCLUDE suitesparse/klu.h)
find_library(VOLTAIC_KLU klu)
find_library(VOLTAIC_AMD amd)
find_library(VOLTAIC_COLAMD colamd)
find_library(VOLTAIC_BTF btf)
find_library(VOLTAIC_SUITESPARSECONFIG suitesparseconfig)
if(VOLTAIC_KLU_INCLUDE AND VOLTAIC_KLU AND TARGET voltaic::matrix)
  osprey_add_bench(voltaic_matrix_bench
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/matrix/matrix_bench.cpp
      ${CMAKE_CURRENT_LIST_DIR}/matrix/klu_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/matrix/circuit_matrices.cpp
    PRIVATE voltaic::matrix ${VOLTAIC_KLU} ${VOLTAIC_AMD} ${VOLTAIC_COLAMD} ${VOLTAIC_BTF}
            ${VOLTAIC_SUITESPARSECONFIG}
    PRIVATE_INCLUDE ${VOLTAIC_KLU_INCLUDE})
else()
  message(STATUS "KLU (libsuitesparse-dev) not found: voltaic_matrix_bench is not built")
endif()

# The static-pattern LU against KLU, and the dense classes against plain LAPACKE calls.
if(VOLTAIC_KLU_INCLUDE AND VOLTAIC_KLU AND TARGET voltaic::matrix)
  osprey_add_bench(voltaic_asmp_bench
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/matrix/asmp_bench.cpp
      ${CMAKE_CURRENT_LIST_DIR}/matrix/klu_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/matrix/circuit_matrices.cpp
    PRIVATE voltaic::matrix ${VOLTAIC_KLU} ${VOLTAIC_AMD} ${VOLTAIC_COLAMD} ${VOLTAIC_BTF}
            ${VOLTAIC_SUITESPARSECONFIG}
    PRIVATE_INCLUDE ${VOLTAIC_KLU_INCLUDE})
endif()
if(TARGET voltaic::matrix)
  find_library(VOLTAIC_BENCH_LAPACKE lapacke)
  if(VOLTAIC_BENCH_LAPACKE)
    osprey_add_bench(voltaic_dense_bench
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/matrix/dense_bench.cpp
      PRIVATE voltaic::matrix ${VOLTAIC_BENCH_LAPACKE})
  endif()
endif()

# The partitioned solvers against the serial static-pattern LU (KLU's helpers for timing and
# residuals).
if(VOLTAIC_KLU_INCLUDE AND VOLTAIC_KLU AND TARGET voltaic::matrix)
  osprey_add_bench(voltaic_partition_bench
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/matrix/partition_bench.cpp
      ${CMAKE_CURRENT_LIST_DIR}/matrix/klu_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/matrix/circuit_matrices.cpp
    PRIVATE voltaic::matrix ${VOLTAIC_KLU} ${VOLTAIC_AMD} ${VOLTAIC_COLAMD} ${VOLTAIC_BTF}
            ${VOLTAIC_SUITESPARSECONFIG}
    PRIVATE_INCLUDE ${VOLTAIC_KLU_INCLUDE})
endif()

# The matrix set-up of an analysis start (orderings, copies, maps) on the RC ladder.
if(TARGET voltaic::matrix)
  osprey_add_bench(voltaic_ordering_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/matrix/ordering_bench.cpp
    PRIVATE voltaic::matrix)
endif()
