# The frame end to end on the headless render driver linked in: primitive
# lists and their sort, instanced drawing, edge lines, and one scene drawn
# directly and through a render-command proxy; the lens-flare renderer.
nq_test(test_nq_frame
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp ${CMAKE_CURRENT_LIST_DIR}/allflares_test.cpp
  DEPS nq_superrender nq_shaders nq_supervisor nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings
       nq_raylib nq_clock nq_math nq_hash nq_kernel
  LIBS ${CMAKE_DL_LIBS})
