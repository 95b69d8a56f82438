nq_test(test_nq_oeshipports SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipports_test.cpp
  DEPS nq_oeshipports nq_oestdseams nq_objcommon nq_oedefs nq_oetree nq_meshes nq_scene nq_supervisor nq_gimage
       nq_renderoctree nq_clock nq_settings nq_raylib nq_compress nq_cipher nq_math nq_kernel
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
set(NQ_STDOBJECT_TEST_DEPS nq_oestdobject nq_oestdseams ${NQ_OBJBASE_TEST_DEPS} nq_meshes nq_scene
    nq_supervisor nq_gimage nq_renderoctree nq_clock nq_settings)
nq_test(test_nq_oestdobject
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/stdobject_test.cpp
  DEPS ${NQ_STDOBJECT_TEST_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
nq_test(test_nq_oestdweapon
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/stdweapon_test.cpp
  DEPS ${NQ_STDOBJECT_TEST_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
