# Transient step control per time point: the server with the error-controlled client set,
# beside one transient Newton point of a 10-node circuit for scale.
if(TARGET voltaic::solver)
  osprey_add_bench(voltaic_timestep_bench
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/timestep/timestep_bench.cpp
      ${PROJECT_SOURCE_DIR}/engine/newton/test/fixture_circuit.cpp
      ${PROJECT_SOURCE_DIR}/engine/analyses/test/dc_fixture.cpp
    PRIVATE voltaic::solver
    PRIVATE_INCLUDE ${PROJECT_SOURCE_DIR}/engine/test_support ${PROJECT_SOURCE_DIR}/engine/newton/test
                    ${PROJECT_SOURCE_DIR}/engine/analyses/test ${PROJECT_SOURCE_DIR}/engine/transient/test)
endif()
