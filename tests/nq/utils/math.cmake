nq_test(test_nq_math
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gvector_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/quaternion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/matrix4_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linsolve_test.cpp
  DEPS nq_math nq_hash
  LABELS threaded)
