# The sample run's flight tour through the client program, in both
# threading modes.
nq_test(client_sampleflight_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sampleflight_test.cpp
  DEPS nq_kernel
  LABELS threaded)
if(TARGET client_sampleflight_test)
  add_dependencies(client_sampleflight_test quorvathclient_harness nqglheadless sample_data client_run_dir)
endif()
