# The directory of the running executable.
nq_component(nq_exepath SUBSYSTEM nq_enginecore
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exepath.cpp)
