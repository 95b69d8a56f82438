nq_fuzz(fuzz_shipports
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipports_fuzz.cpp
  DEPS nq_oeshipports nq_oestdhooks nq_objcommon nq_oedefs nq_oetree nq_fxparticles nq_fxmaterial nq_fxlines
       nq_fxinfo nq_shaders nq_superrender nq_supervisor nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl
       nq_gimage nq_renderoctree nq_settings nq_envelope nq_clock nq_hash nq_raylib nq_compress nq_cipher
       nq_math nq_kernel
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
