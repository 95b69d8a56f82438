nq_test(test_nq_oegeom
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/collisionrecords_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/collisiongeom_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/collisionshape_test.cpp
  DEPS nq_oegeom nq_oetree nq_math nq_hash nq_raylib nq_compress nq_cipher nq_kernel)
