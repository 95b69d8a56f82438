# The engine supervisor's tests. They copy the test plug-ins and the headless
# render driver into temporary "drivers" directories, so they depend on
# those being built.
nq_test(test_nq_supervisor
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/supervisor_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driverplugins_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setmodes_test.cpp
  DEPS nq_supervisor nq_nqglheadless nq_nqgl nq_displaysize nq_exepath nq_settings nq_raylib nq_compress
       nq_cipher nq_math nq_hash nq_kernel
  LIBS ${CMAKE_DL_LIBS}
  LABELS threaded)
if(TARGET test_nq_supervisor)
  add_dependencies(test_nq_supervisor nqglheadless svsound_a svsound_b svsound_c svsound_old svsound_broken
                   svmixed svnoentry svsound_long svmalformed)
endif()
