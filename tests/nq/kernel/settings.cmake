nq_test(test_nq_settings
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/inifile_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sysfuncs_test.cpp
  DEPS nq_settings nq_raylib nq_kernel)
