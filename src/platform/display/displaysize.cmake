# The main display's size: an override, the window system's desktop mode
# (SDL2, loaded at run time only when a window system is there), or a
# default.
nq_component(nq_displaysize SUBSYSTEM nq_enginecore
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/displaysize.cpp
  LIBS ${CMAKE_DL_LIBS})
