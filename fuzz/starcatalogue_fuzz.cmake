nq_fuzz(fuzz_starcatalogue
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/starcatalogue_fuzz.cpp
  DEPS nq_fxsky nq_fxhooks nq_fxtrails nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders
       nq_superrender nq_supervisor nq_meshes nq_proxy nq_scene nq_nqgl nq_settings nq_envelope nq_gimage
       nq_raylib nq_clock nq_math nq_hash nq_kernel
  LIBS ${CMAKE_DL_LIBS})
