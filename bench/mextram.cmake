# The Mextram transistor: its evaluation per device beside the Gummel-Poon transistor's at the
# same bias (mextram/mextram_bench.cpp), and a 200-transistor current-mirror array through the
# program beside ngspice -b, with and without self-heating, and its noise sweep
# (mextram/mirror_bench.sh, run by hand).
if(TARGET devpack::mextram AND TARGET devpack::bjt)
  osprey_add_bench(devpack_mextram_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mextram/mextram_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/support/allocation_count.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/device_bank.cpp
    PRIVATE devpack::mextram devpack::bjt voltaic::solver osprey::osprey)
endif()
