# The client's answers to the engine frame, on the headless render driver
# linked in, with the shadow programs in memory.
nq_test(client_framehooks_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/framehooks_test.cpp
  DEPS nq_clientgame nq_nqglheadless gafwrite)
