# The OpenGL render driver, loaded as a plug-in from the build's drivers
# directory and drawing off screen on EGL (Mesa's llvmpipe where there is no
# GPU); its tests skip where EGL makes no context.
if(TARGET nqglopengl)
  nq_test(test_nqglopengl
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/opengldriver_test.cpp
    DEPS nq_scene nq_nqgl nq_kernel nq_math nq_gimage
    LIBS ${CMAKE_DL_LIBS})
  if(TARGET test_nqglopengl)
    add_dependencies(test_nqglopengl nqglopengl nqglheadless)
  endif()
endif()
