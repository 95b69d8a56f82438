nq_test(test_nq_nqgl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nqgl_test.cpp
  DEPS nq_nqglheadless nq_nqgl nq_math nq_hash)
