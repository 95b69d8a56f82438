nq_test(test_iup_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/itable_test.cpp
  DEPS nq_iupcore nq_kernel)
