# The compiler library's own dense matrix (DMPmatrix) beside the matrix library's dmp_matrix
# (LAPACKE on OpenBLAS, one thread): LU solve, Householder QR, eigenvalues and symmetric
# eigensystems of random 50, 200 and 500 square matrices, and the heap allocations per call.
if(TARGET libpolefit)
  osprey_add_bench(dmp_dense_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dmp_dense/dmp_dense_bench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/allocation_count.cpp
    PRIVATE libpolefit)
endif()
