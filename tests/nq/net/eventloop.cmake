nq_test(test_nq_eventloop SOURCES ${CMAKE_CURRENT_LIST_DIR}/eventloop_test.cpp DEPS nq_eventloop nq_clock)
