nq_test(test_nq_oedefs
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/categories_test.cpp
  DEPS nq_oedefs nq_kernel)
