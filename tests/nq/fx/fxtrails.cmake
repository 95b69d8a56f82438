# Trail lines with trail emitters and the effects hooks, and the scanner and
# polygon effects, on the headless render driver linked in.
nq_test(test_nq_fxtrails
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxtrail_test.cpp
  DEPS nq_fxhooks nq_fxtrails nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_superrender
       nq_supervisor nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings nq_envelope nq_raylib nq_clock
       nq_math nq_hash nq_kernel
  LIBS ${CMAKE_DL_LIBS})

nq_test(test_nq_fxscanner
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxscanner_test.cpp
  DEPS nq_fxscanner nq_supervisor nq_shaders nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings
       nq_raylib nq_clock nq_math nq_hash nq_kernel
  LIBS ${CMAKE_DL_LIBS})
