nq_test(test_nq_oescene SOURCES ${CMAKE_CURRENT_LIST_DIR}/scenedump_test.cpp
  DEPS nq_oescene nq_oengine nq_oeobject nq_octree nq_oengine nq_oeobject nq_oeoverlap nq_oegeom
       nq_oedefs nq_oetree nq_encode nq_raylib nq_compress nq_cipher nq_math nq_kernel)
