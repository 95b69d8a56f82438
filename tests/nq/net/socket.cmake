nq_test(test_nq_socket SOURCES ${CMAKE_CURRENT_LIST_DIR}/socket_test.cpp DEPS nq_socket nq_eventloop nq_clock nq_kernel LABELS threaded)
