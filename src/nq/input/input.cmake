# The input subsystem: input codes and key names, the controller driver
# interface, and the input manager with its actions and bindings.
nq_component(nq_inputmanager SUBSYSTEM nq_input
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/inputcode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ginput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inputmanager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inputbindings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inputpointer.cpp
  DEPS nq_nqwnd nq_supervisor nq_console nq_eventloop nq_envelope nq_raylib nq_settings nq_kernel)
