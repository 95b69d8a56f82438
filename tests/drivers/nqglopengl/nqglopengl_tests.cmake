# The OpenGL render driver, loaded as a plug-in from the build's drivers
# directory and drawing off screen on EGL (Mesa's llvmpipe where there is no
# GPU); its tests skip where EGL makes no context.
if(TARGET nqglopengl)
  nq_test(test_nqglopengl
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/opengldriver_test.cpp ${CMAKE_CURRENT_LIST_DIR}/opengltexture_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/openglstates_test.cpp
    DEPS nq_scene nq_nqgl nq_kernel nq_math nq_gimage
    LIBS ${CMAKE_DL_LIBS})
  if(TARGET test_nqglopengl)
    add_dependencies(test_nqglopengl nqglopengl nqglheadless)
  endif()
endif()

# The widget kit's, the sample dialog's and the rich elements' picture tests drawn by the OpenGL
# driver and compared with the same references, within the same tolerance.
if(TARGET nqglopengl)
  find_package(Freetype REQUIRED)
  set(NQ_OPENGL_PICTURES
    NQ_PICTURE_DRIVER="OpenGL" NQ_PICTURE_DRIVER_FILE="nqglopengl.so"
    UIPicture=OpenGLUIPicture WidgetPicture=OpenGLWidgetPicture
    SampleDialogPicture=OpenGLSampleDialogPicture RichPicture=OpenGLRichPicture)
  nq_test(test_nqglopengl_widgetpictures
    SOURCES
      ${PROJECT_SOURCE_DIR}/tests/nq/nqiface/uipicture_test.cpp
      ${PROJECT_SOURCE_DIR}/tests/nq/nqiface/widgetpicture_test.cpp
    DEPS nq_nqwnd nq_nqglheadless
    LIBS ${CMAKE_DL_LIBS} Freetype::Freetype)
  nq_test(test_nqglopengl_dialogpictures
    SOURCES
      ${PROJECT_SOURCE_DIR}/tests/iup/qd_picture_test.cpp
      ${PROJECT_SOURCE_DIR}/tests/iup/richpicture_test.cpp
      ${PROJECT_SOURCE_DIR}/src/quorvath3/immediatedraw.cpp
    DEPS nq_uidriver nq_iupcore nq_luahost nq_luaencbuf nq_luna nq_encode nq_nqwnd nq_nqglheadless nq_kernel
    LIBS ${CMAKE_DL_LIBS} Freetype::Freetype)
  foreach(t test_nqglopengl_widgetpictures test_nqglopengl_dialogpictures)
    if(TARGET ${t})
      target_compile_definitions(${t} PRIVATE ${NQ_OPENGL_PICTURES})
      target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/nq/nqiface)
      add_dependencies(${t} nqglopengl nqglheadless sample_ui_data)
    endif()
  endforeach()
  if(TARGET test_nqglopengl_widgetpictures)
    add_dependencies(test_nqglopengl_widgetpictures testcard_ui_data)
  endif()
endif()

# The client with the OpenGL driver: the sample run and its tours in both
# threading modes and a switch of drivers in the middle of a run. Each sample
# run draws a few hundred frames on the software rasteriser, so these are
# labelled "slow": a stage short of time can leave them out (ctest -LE slow).
if(TARGET nqglopengl)
  nq_test(test_nqglopengl_client
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/openglclient_test.cpp
    LABELS slow)
  if(TARGET test_nqglopengl_client)
    add_dependencies(test_nqglopengl_client quorvathclient quorvathclient_harness nqglopengl nqglheadless
                     capturesound sample_data client_run_dir)
  endif()
endif()

# The window: skipped without a display, and run once more under xvfb-run.
if(TARGET nqglopengl)
  nq_test(test_nqglopengl_window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/openglwindow_test.cpp
    DEPS nq_nqgl
    LIBS ${CMAKE_DL_LIBS} SDL2)
  if(TARGET test_nqglopengl_window)
    add_dependencies(test_nqglopengl_window nqglopengl)
    find_program(NQ_XVFB_RUN xvfb-run)
    if(NQ_XVFB_RUN)
      add_test(NAME OpenGLWindowUnderXvfb
               COMMAND ${NQ_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:test_nqglopengl_window>)
    endif()
  endif()
endif()

# The client in a window: X events reach the client's own handlers. Skipped
# without a display, and run once more under xvfb-run.
if(TARGET nqglopengl)
  find_package(X11)
  if(X11_FOUND)
    nq_test(test_nqglopengl_clientwindow
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/openglclientwindow_test.cpp
      LIBS X11::X11)
  endif()
  if(TARGET test_nqglopengl_clientwindow)
    add_dependencies(test_nqglopengl_clientwindow quorvathclient_harness nqglopengl nqglheadless capturesound)
    find_program(NQ_XVFB_RUN xvfb-run)
    if(NQ_XVFB_RUN)
      add_test(NAME OpenGLClientWindowUnderXvfb
               COMMAND ${NQ_XVFB_RUN} -a -s "-screen 0 1024x768x24"
                       $<TARGET_FILE:test_nqglopengl_clientwindow>)
    endif()
  endif()
endif()

# One 3D frame of the sample world drawn by the OpenGL driver, placed by the
# headless driver's trace and picture of the same frame; compared with its
# reference picture (data/openglscene.png) like the other picture tests.
if(TARGET nqglopengl)
  nq_test(test_nqglopengl_scene
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/openglscene_test.cpp
    DEPS nq_gimage nq_raylib nq_compress nq_cipher nq_hash nq_kernel)
  if(TARGET test_nqglopengl_scene)
    add_dependencies(test_nqglopengl_scene quorvathclient_harness nqglopengl nqglheadless capturesound sample_data
                     client_run_dir rlbtool)
    target_compile_definitions(test_nqglopengl_scene PRIVATE RLBTOOL_PATH="$<TARGET_FILE:rlbtool>")
  endif()
endif()
