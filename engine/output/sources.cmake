# Result output records: output identifiers and result events, selectors, headers, waveform
# summaries and the device output extractors every device carries.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/output_id.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sweep_point.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/result_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/exceptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/selector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/selector_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vavo_results.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/output_parameter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_extractor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_extractors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/output_walker.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_output.msg)
