nq_test(test_nq_oetree
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/obbtree_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jacobi_test.cpp
  DEPS nq_oetree nq_raylib nq_compress nq_cipher nq_kernel
  LIBS lz4)
