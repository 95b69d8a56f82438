nq_test(test_nq_sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp
  DEPS nq_sound nq_supervisor
  LABELS threaded)
nq_test(test_nq_soundsystem SOURCES ${CMAKE_CURRENT_LIST_DIR}/soundsystem_test.cpp
  DEPS nq_sound nq_supervisor
  LIBS ${CMAKE_DL_LIBS}
  LABELS threaded)
add_dependencies(test_nq_soundsystem capturesound capturesound2)
