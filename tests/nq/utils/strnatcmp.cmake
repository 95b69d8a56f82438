nq_test(test_nq_natcmp SOURCES ${CMAKE_CURRENT_LIST_DIR}/strnatcmp_test.cpp DEPS nq_natcmp nq_kernel)
