# The level-3 junction diode at scale: one evaluation pass over many diodes (time per diode
# evaluation, 1 to 8 threads), and the partial update against the full evaluation. The
# rectifier bank through the run command beside ngspice is bench/diode/rectifier_bench.sh with
# LEVEL=3 (run by hand).
if(TARGET devpack::diode3)
  osprey_add_bench(devpack_diode3_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/diode3/diode3_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/support/device_bank.cpp
    PRIVATE devpack::diode3 voltaic::solver osprey::osprey)
endif()
