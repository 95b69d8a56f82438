# Material variant texts: the parser, and the variant materials built
# from their pairs.
nq_fuzz(fuzz_materialvariant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/materialvariant_fuzz.cpp
  DEPS nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_supervisor nq_meshes nq_scene nq_nqgl
       nq_gimage nq_envelope nq_raylib nq_compress nq_cipher nq_clock nq_math nq_hash nq_kernel
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
