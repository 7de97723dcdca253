# Small-signal analyses: the complex AC solve, the frame the six small-signal analyses share,
# the AC, noise, transfer-function, stability and pole-zero analyses, the noise weighting tables
# and the frequency alias.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/acflow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/small_signal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/point_threads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_ac.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_freq_sweep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_ac_sweep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_noise.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_noise_sweep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_xf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_xf_sweep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/freq_alias.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/noise_weight_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_stb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_stb_sweep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pz_results.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_pz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_pz_qz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_pz_mor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_pz_report.cpp)
list(APPEND voltaic_solver_includes ${CMAKE_CURRENT_LIST_DIR}/include)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_smallsignal_ssac.msg)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_smallsignal_sspz.msg)

# The loop finder.
list(APPEND voltaic_solver_sources
  ${CMAKE_CURRENT_LIST_DIR}/src/analysis_lf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/lf_mor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/lf_loops.cpp)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_smallsignal_sslf.msg)
osprey_add_messages(${CMAKE_CURRENT_LIST_DIR}/messages/voltaic_smallsignal_lfhang.msg)
