nq_test(test_nq_cipher SOURCES ${CMAKE_CURRENT_LIST_DIR}/cypher_test.cpp DEPS nq_cipher)
