# Demo recording and playback, benchmark mode and the frame statistics.
nq_test(client_demo_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/demo_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/benchmark_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/framestats_test.cpp
  DEPS nq_clientgame nq_nqglheadless)
