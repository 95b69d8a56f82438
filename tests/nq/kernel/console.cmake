nq_test(test_nq_console
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/consolevar_test.cpp
  DEPS nq_console nq_raylib nq_kernel)
