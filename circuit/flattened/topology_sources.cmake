# The topology checks and the RC reducer of the flattened circuit library: sources and tests,
# listed here so that the library's own lists stay short.
set(flattened_topology_sources
    src/reducer_config.cpp
    src/reducer_report.cpp)
set(flattened_topology_tests
    reducer_report_test.cpp)
