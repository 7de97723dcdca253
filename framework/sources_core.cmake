# Sources of the framework core: entry, command line, options, plug-ins, events and messages.
set(OSPREY_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/mem_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/event_transmitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/output_packet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/output_named_formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/output_proxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/default_printer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/exit_code.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/directory_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/platform_dynamic_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/plugin_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/main.cpp
)
