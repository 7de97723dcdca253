# The design import of a synthetic design (components with pins, a label and a path shape,
# ten wires per component) into the headless host's schematic, and the compile of its nets.
if(TARGET lumenta::import AND TARGET host::headless_schematic)
  osprey_add_bench(host_import_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_import/import_bench.cpp
    PRIVATE lumenta::import host::headless_schematic)
endif()
