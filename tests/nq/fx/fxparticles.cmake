# Particle groups, emitters, the effect manager and effect instances, on a
# database filled in code; the manager's materials on the headless render
# driver linked in.
nq_test(test_nq_fxparticles
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fxpgroup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxemitter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxmanager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxevent_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxshaped_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxcontinuous_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxflare_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxvectorparams_test.cpp
  DEPS nq_fxhooks nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_superrender nq_supervisor
       nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings nq_envelope nq_raylib nq_clock nq_math nq_hash
       nq_kernel
  LIBS ${CMAKE_DL_LIBS})

# The sample effects of the sample archive played on the headless render
# driver, with the trail lines of the effects hooks.
nq_test(test_nq_fxsample
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxsample_test.cpp
  DEPS nq_fxhooks nq_fxtrails nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_superrender nq_supervisor nq_meshes
       nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings nq_gimage nq_envelope nq_raylib nq_compress nq_cipher
       nq_clock nq_math nq_hash nq_kernel
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
if(TARGET test_nq_fxsample)
  add_dependencies(test_nq_fxsample sample_data)
endif()

# The sample ship's exhaust flown through frames on the headless render
# driver, directly and through the render-command proxy.
nq_test(test_nq_fxexhaustrun
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxexhaustrun_test.cpp
  DEPS nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_superrender nq_supervisor nq_meshes
       nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings nq_gimage nq_envelope nq_raylib nq_compress nq_cipher
       nq_clock nq_math nq_hash nq_kernel
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
if(TARGET test_nq_fxexhaustrun)
  add_dependencies(test_nq_fxexhaustrun sample_data)
endif()
