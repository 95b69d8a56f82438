nq_test(test_quorvath2_luasound
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luasound_test.cpp
  DEPS nq_luasound nq_luahost nq_luna nq_sound nq_supervisor nq_raylib nq_kernel
  LIBS ${CMAKE_DL_LIBS})
if(TARGET test_quorvath2_luasound)
  add_dependencies(test_quorvath2_luasound capturesound sound_fixtures)
endif()
