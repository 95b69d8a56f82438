# Effect materials and the effects hooks on the headless render driver
# linked in.
nq_test(test_nq_fxmaterial
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxmaterial_test.cpp
  DEPS nq_fxhooks nq_fxmaterial nq_fxinfo nq_superrender nq_shaders nq_supervisor nq_meshes nq_nqglheadless nq_proxy
       nq_scene nq_gimage nq_nqgl nq_envelope nq_settings nq_raylib nq_clock nq_math nq_hash nq_kernel
  LIBS ${CMAKE_DL_LIBS})
