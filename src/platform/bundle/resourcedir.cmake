# The application's resource directory and the browser hand-off.
nq_component(nq_resourcedir SUBSYSTEM nq_client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/resourcedir.cpp
  DEPS nq_exepath)
