nq_test(test_nq_hostsound
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/hostsound_test.cpp
    ${PROJECT_SOURCE_DIR}/src/nq/sound/hostsound/hostconvert.cpp
  DEPS nq_settings nq_raylib nq_kernel
  LIBS ${CMAKE_DL_LIBS}
  LABELS threaded)
if(TARGET test_nq_hostsound)
  add_dependencies(test_nq_hostsound hostsound)
endif()
