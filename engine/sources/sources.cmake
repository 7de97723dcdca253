# Source functions: the function base, the table of functions by name and every waveform and
# behavioural function kind, with what they need of their own: the breakpoint list they fill,
# the branch-change search of the switching kinds, the table model, the FFT engine of the
# convolution kinds and the S-parameter compiler request of the state-space Laplace kind.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/function.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_pulse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_sin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_exp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_sffm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_am.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_pwl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_pwl_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_equation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_if.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_poly.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_bit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_transition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_pspice_pwl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_laplace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_laplace_convolution.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_laplace_statespace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_fft_convolution.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/breakpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_cross.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pwl_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fft_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/prf_compiler_polefit.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_sources.msg)
