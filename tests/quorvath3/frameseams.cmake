# The client's answers to the engine frame, on the headless render driver
# linked in, with the shadow programs in memory.
nq_test(client_frameseams_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frameseams_test.cpp
  DEPS nq_clientgame nq_nqglheadless gafwrite)
