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

nq_test(test_nq_soundendtoend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/soundendtoend_test.cpp
  DEPS nq_luasound nq_luahost nq_luna nq_sound nq_supervisor nq_settings nq_raylib nq_kernel
  LIBS ${CMAKE_DL_LIBS}
  LABELS threaded)
if(TARGET test_nq_soundendtoend)
  add_dependencies(test_nq_soundendtoend hostsound capturesound sample_data)
endif()
