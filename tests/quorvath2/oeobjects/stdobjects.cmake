# What the effects system needs to link (its materials draw on the renderer).
set(NQ_STDOBJECT_FX_DEPS nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_superrender
    nq_supervisor nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_gimage nq_renderoctree nq_settings
    nq_envelope nq_clock nq_hash)
nq_test(test_nq_oeshipports SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipports_test.cpp
  DEPS nq_oeshipports nq_oestdhooks nq_objcommon nq_oedefs nq_oetree ${NQ_STDOBJECT_FX_DEPS} nq_raylib
       nq_compress nq_cipher nq_math nq_kernel
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
set(NQ_STDOBJECT_TEST_DEPS nq_oestdobject nq_oestdhooks ${NQ_OBJBASE_TEST_DEPS} ${NQ_STDOBJECT_FX_DEPS})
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
nq_test(test_nq_oeobjects_endtoend
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/endtoend_test.cpp
  DEPS ${NQ_STDOBJECT_TEST_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
