nq_test(test_nq_oemanager SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectmanager_test.cpp
  DEPS nq_oemanager nq_oeobject nq_oengine nq_octree nq_oeobject nq_oedefs nq_oeoverlap nq_oegeom
       nq_oetree nq_encode nq_raylib nq_compress nq_cipher nq_math nq_kernel)
