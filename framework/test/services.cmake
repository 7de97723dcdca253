# Tests of the framework services (operating system, statistics, temporary files, signals,
# usage record, encryption, containers and helpers).
osprey_add_test(osprey_services_test
  SOURCES services/os_test.cpp services/containers_test.cpp services/utils_test.cpp
          services/temp_files_test.cpp services/stats_test.cpp services/tick_clock_test.cpp
          services/encryption_test.cpp
          services/fastexp_test.cpp services/id_alf_test.cpp services/signal_test.cpp
          services/platform_test.cpp services/scheduler_test.cpp services/output_file_test.cpp
          services/slot_region_test.cpp
  PRIVATE osprey::osprey)
