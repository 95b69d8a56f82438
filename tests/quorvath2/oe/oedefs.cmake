nq_test(test_nq_oedefs
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/categories_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paramtable_test.cpp
  DEPS nq_oedefs nq_oetree nq_raylib nq_compress nq_cipher nq_kernel)
