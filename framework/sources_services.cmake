# Sources of the framework services: operating system, statistics, temporary files, signals,
# usage record, encryption, containers and helpers.
set(OSPREY_SERVICES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/os_environment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/os_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/os_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/os_cpus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/os_times.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/os_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/os_stack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/stats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tick_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tbb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/temp_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/signal_stack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/id.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/alf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/encryption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fastexp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/parameter_container.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils_range.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/utils_string.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/output_scheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/platform_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/platform_file_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/platform_output_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/services_report.cpp
)
