nq_test(test_nq_ringbuf SOURCES ${CMAKE_CURRENT_LIST_DIR}/ringbuffer_test.cpp DEPS nq_ringbuf nq_kernel)
