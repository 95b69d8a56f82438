# Textured and lightning lines on the headless render driver linked in.
nq_test(test_nq_fxlines
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nqtexturedline_test.cpp
  DEPS nq_fxlines nq_supervisor nq_shaders nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings nq_raylib
       nq_clock nq_math nq_hash nq_kernel
  LIBS ${CMAKE_DL_LIBS})
