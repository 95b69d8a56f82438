nq_test(test_nq_oecontact
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/trianglecontacts_test.cpp
  DEPS nq_oecontact nq_oegeom nq_oetree nq_math nq_hash nq_raylib nq_compress nq_cipher nq_kernel)
