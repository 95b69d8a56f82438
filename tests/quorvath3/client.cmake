# The client program's tests. The harness is the client program plus a dump
# of the headless render driver's trace; the program tests start it (and the
# real program) in temporary run directories.
if(NQ_TESTS)
  nq_program(quorvathclient_harness
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/clientharness.cpp
    DEPS nq_clientgame
    LIBS ${CMAKE_DL_LIBS})
endif()

nq_test(client_program_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp
  DEPS nq_kernel
  LABELS threaded)
if(TARGET client_program_test)
  add_dependencies(client_program_test quorvathclient quorvathclient_harness nqglheadless capturesound)
endif()

nq_test(client_startup_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/commandline_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clientengine_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uiscreen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windowevents_test.cpp
  DEPS nq_clientgame nq_nqglheadless
  LABELS threaded)

# The sample ship's exhaust and missile trails through the client program on
# the sample archive, in both threading modes.
nq_test(client_sampletrails_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sampletrails_test.cpp
  DEPS nq_kernel
  LABELS threaded)
if(TARGET client_sampletrails_test)
  add_dependencies(client_sampletrails_test quorvathclient_harness nqglheadless sample_data client_run_dir rlbtool)
endif()
