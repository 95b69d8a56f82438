nq_test(test_nq_clock SOURCES ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp DEPS nq_clock)
