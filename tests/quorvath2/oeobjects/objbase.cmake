set(NQ_OBJBASE_TEST_DEPS nq_objbase nq_objcommon nq_scene nq_oemanager nq_oengine nq_oestep nq_oepair nq_oewalk
    nq_oecontact nq_oeobject nq_octree nq_oeoverlap nq_oegeom nq_oedefs nq_oetree nq_wgafnet nq_worker
    nq_raylib nq_compress nq_cipher nq_encode nq_math nq_kernel)
nq_test(test_nq_objbase
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/wgafobject_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gameevent_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oeobject_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/classregistry_test.cpp
  DEPS ${NQ_OBJBASE_TEST_DEPS})
nq_test(test_nq_objsounds
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stdsndobject_test.cpp
  DEPS ${NQ_OBJBASE_TEST_DEPS})
