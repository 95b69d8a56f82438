# Particle fields and the sector backdrop with its fog and storm, on the
# headless render driver, with entries made in code.
nq_test(test_nq_fxbackdrop
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fxparticlefield_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxbackdrop_test.cpp
  DEPS nq_fxbackdrop nq_fxsky nq_fxhooks nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_superrender
       nq_supervisor nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings nq_gimage nq_envelope nq_raylib
       nq_compress nq_cipher nq_clock nq_math nq_hash nq_kernel
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
