# The punch comparer: reading two files of 1e4 signals of 1e3 points (text and binary), their
# comparison, and a whole run over 1e5 signals. There is no ngspice counterpart.
if(TARGET punchcmp_core AND TARGET libpch)
  osprey_add_bench(punchcmp_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/punchcmp/punchcmp_bench.cpp
    PRIVATE punchcmp_core data::pch
    PRIVATE_INCLUDE ${CMAKE_SOURCE_DIR}/tools/punchcmp/test)
endif()
