nq_test(test_capturesound SOURCES ${CMAKE_CURRENT_LIST_DIR}/capturesound_test.cpp
  DEPS nq_settings
  LIBS ${CMAKE_DL_LIBS}
  LABELS threaded)
add_dependencies(test_capturesound capturesound capturesound2)
