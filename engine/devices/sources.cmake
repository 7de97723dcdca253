# Device base and device table: the base class of every device model, its records, visitors,
# the loading of the device plug-ins and the helpers device models share.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/device_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/visitor_returns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/exact_sum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/nodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/noise_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_cross.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_event_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pwl_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/conv_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fft_engine.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_devices.msg)
