nq_test(test_nq_sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp
  DEPS nq_sound nq_supervisor)
