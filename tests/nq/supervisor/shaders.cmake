# Shader programs and effects against the headless render driver, linked in
# or loaded as plug-ins: its program language, the effect registry of the
# supervisor, the effects' parameters and buffers, multithreaded mode with a
# driver switch, the sample programs of the sample archive, and the glow with
# the other full-screen pass effects, and a frame with glow and flares drawn
# directly and through the proxies.
nq_test(test_nq_shaders
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shadersource_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shaders_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effect_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effectbuffers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shaders_sample_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shaders_proxy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glow_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/glowframe_test.cpp
  DEPS nq_superrender nq_shaders nq_supervisor nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings nq_raylib nq_clock
       nq_math nq_hash nq_kernel
  LIBS ${CMAKE_DL_LIBS}
  LABELS threaded)
if(TARGET test_nq_shaders)
  add_dependencies(test_nq_shaders sample_data nqglheadless)
endif()
