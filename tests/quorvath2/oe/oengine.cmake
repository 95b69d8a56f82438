nq_test(test_nq_oengine SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectengine_test.cpp
  DEPS nq_oengine nq_oeobject nq_octree nq_oeoverlap nq_oegeom nq_oedefs nq_oetree nq_raylib nq_compress nq_cipher nq_encode nq_math nq_kernel
  LABELS threaded)
nq_test(test_nq_updatequeue SOURCES ${CMAKE_CURRENT_LIST_DIR}/updatequeue_test.cpp
  DEPS nq_oengine nq_oeobject nq_octree nq_oeoverlap nq_oegeom nq_oedefs nq_oetree nq_raylib nq_compress nq_cipher nq_encode nq_math nq_kernel)
nq_test(test_nq_updateset SOURCES ${CMAKE_CURRENT_LIST_DIR}/updateset_test.cpp
  DEPS nq_oengine nq_oeobject nq_octree nq_oeoverlap nq_oegeom nq_oedefs nq_oetree nq_raylib nq_compress nq_cipher nq_encode nq_math nq_kernel)
