# The console's screenshot with the headless and the OpenGL render drivers.
if(TARGET nqglopengl)
  nq_test(test_quorvath3_screenshotdrivers
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/screenshotdrivers_test.cpp
    DEPS nq_clientconsole nq_nqglheadless
    LIBS ${CMAKE_DL_LIBS})
  if(TARGET test_quorvath3_screenshotdrivers)
    add_dependencies(test_quorvath3_screenshotdrivers nqglopengl)
  endif()
endif()
