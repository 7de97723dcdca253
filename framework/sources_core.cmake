# Sources of the framework core: entry, command line, options, plug-ins, events and messages.
set(OSPREY_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/mem_info.cpp
)
