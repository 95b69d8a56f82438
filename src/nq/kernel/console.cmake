nq_component(nq_console SUBSYSTEM nq_foundation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/console.cpp
    ${CMAKE_CURRENT_LIST_DIR}/consolevar.cpp
  DEPS nq_raylib nq_kernel)
