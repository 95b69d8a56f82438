nq_test(test_nq_compress SOURCES ${CMAKE_CURRENT_LIST_DIR}/compressor_test.cpp DEPS nq_compress nq_kernel LIBS lz4)
