# The main display's size, answered without a window system.
nq_component(nq_displaysize SUBSYSTEM nq_enginecore
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/displaysize.cpp)
