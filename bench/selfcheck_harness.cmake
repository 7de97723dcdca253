# The device-model check harness: golden sets of the resistor and the diode through its DC
# driver, beside the same evaluations and comparisons through the device check fixture alone.
if(TARGET voltaic::testing AND TARGET devpack::diode)
  osprey_add_bench(voltaic_selfcheck_harness_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/selfcheck_harness/selfcheck_harness_bench.cpp
    PRIVATE voltaic::test_support devpack::common devpack::diode osprey::osprey)
  target_include_directories(voltaic_selfcheck_harness_bench PRIVATE
    ${CMAKE_SOURCE_DIR}/engine/test_support)
endif()
