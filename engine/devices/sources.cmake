# Device base and device table: the base class of every device model, its records, visitors,
# the loading of the device plug-ins and the helpers device models share.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/device_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/id_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/visitor_returns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/exact_sum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/nodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/noise_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_transition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_event_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/conv_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ac_evaluation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_functions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_parameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_stamps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_limiting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_noise.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_reports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_dst.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_poly.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_unittest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/setup_visitors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/evaluation_visitors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/step_visitors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/output_visitors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_visitors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/parameter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/parameter_items.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_devices.msg)
