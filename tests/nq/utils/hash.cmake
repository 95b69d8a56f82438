nq_test(test_nq_hash
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/hash_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mtrand_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/numconv_test.cpp
  DEPS nq_hash)
