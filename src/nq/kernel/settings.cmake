nq_component(nq_settings SUBSYSTEM nq_foundation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/inifile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sysfuncs.cpp
  DEPS nq_raylib nq_kernel)
