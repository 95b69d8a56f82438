# The sample data: its definition files and binding scripts checked through
# the client's own readers, and a whole run of the client on it.
nq_test(test_sampledata
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sampledata_test.cpp
  DEPS nq_inputmanager nq_envelope nq_fxinfo nq_gimage nq_uidriver nq_iupcore nq_luahost nq_raylib nq_compress nq_cipher nq_hash nq_kernel)
if(TARGET test_sampledata)
  add_dependencies(test_sampledata sample_data)
endif()

nq_test(test_samplerun
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/samplerun_test.cpp
  DEPS nq_kernel
  LABELS threaded)
if(TARGET test_samplerun)
  add_dependencies(test_samplerun quorvathclient sample_data client_run_dir rlbtool)
  target_compile_definitions(test_samplerun PRIVATE RLBTOOL_PATH="$<TARGET_FILE:rlbtool>")
endif()

nq_test(test_samplesky
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/samplesky_test.cpp
  DEPS nq_fxsky nq_fxhooks nq_fxtrails nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders
       nq_superrender nq_supervisor nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings nq_envelope
       nq_gimage nq_raylib nq_compress nq_cipher nq_clock nq_math nq_hash nq_kernel
  LIBS ${CMAKE_DL_LIBS})
if(TARGET test_samplesky)
  add_dependencies(test_samplesky sample_data)
endif()
