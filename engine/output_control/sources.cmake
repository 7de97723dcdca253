# The output collections and the output controller: what each analysis outputs (its selectors,
# measures, assertions and ageing requests, extracted from the flattened circuit), the device
# extraction loops and the controller that starts, publishes and stops every analysis' output.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/device_extraction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/collection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/collection_measures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/collection_extract.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/publication.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
