# The diode at scale: one evaluation pass over many diodes (time per diode evaluation), and a
# 1000-point DC sweep of a diode ladder through the run command beside ngspice -b (Debian's,
# as a separate program) on the same circuit.
if(TARGET devpack::diode)
  osprey_add_bench(devpack_diode_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/diode/diode_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/support/device_bank.cpp
    PRIVATE devpack::diode voltaic::solver osprey::osprey)
  target_compile_definitions(devpack_diode_bench PRIVATE
    OSPREY_BUILD_ROOT="${OSPREY_RUNTIME_DIR}" OSPREY_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
endif()
