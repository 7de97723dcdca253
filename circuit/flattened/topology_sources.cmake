# The topology checks and the RC reducer of the flattened circuit library: sources and tests,
# listed here so that the library's own lists stay short.
set(flattened_topology_sources
    src/topology_channels.cpp
    src/check_result.cpp
    src/topo_cccs_load.cpp
    src/topo_isrc_polarity.cpp
    src/check_results.cpp
    src/dcshort_graph.cpp
    src/check.cpp
    src/reducer_config.cpp
    src/reducer_report.cpp
    src/reducer_topology.cpp
    src/reducer_operations.cpp
    src/reducer_dumps.cpp
    src/reducer_engine.cpp)
set(flattened_topology_tests
    check_results_test.cpp
    check_test.cpp
    graph_listing_test.cpp
    dcshort_graph_test.cpp
    reducer_report_test.cpp
    reducer_topology_test.cpp
    reducer_engine_test.cpp
    circuit_topology_test.cpp)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/granite_circuit_topology.msg)
