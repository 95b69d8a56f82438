# Cascaded shadow maps on copies of the headless driver loaded as plug-ins,
# single-threaded and with the four cascade workers.
nq_test(test_nq_shadows
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/supershadow_test.cpp
  DEPS nq_superrender nq_shaders nq_supervisor nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings
       nq_raylib nq_clock nq_math nq_hash nq_kernel
  LIBS ${CMAKE_DL_LIBS}
  LABELS threaded)
if(TARGET test_nq_shadows)
  add_dependencies(test_nq_shadows nqglheadless)
endif()
