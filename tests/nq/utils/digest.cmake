nq_test(test_nq_digest SOURCES ${CMAKE_CURRENT_LIST_DIR}/digest_test.cpp DEPS nq_digest)
