# The input subsystem: input codes and key names, the controller driver
# interface, and the input manager with its actions and bindings.
nq_component(nq_inputmanager SUBSYSTEM nq_input
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/inputcode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ginput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inputmanager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inputbindings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inputpointer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gmacinput.cpp
  DEPS nq_hid nq_nqwnd nq_supervisor nq_console nq_eventloop nq_envelope nq_raylib nq_settings nq_kernel)
# The controller driver publishes itself from a static object; nothing calls
# into its file, so the linker is told to keep it.
target_link_options(nq_inputmanager_lib INTERFACE "LINKER:--undefined=NQLinkGMacInput")

# The HID device layer: report descriptors, usage names, the device list
# and element values over the raw HID devices.
nq_component(nq_hid SUBSYSTEM nq_input
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/hiddescriptor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hidusage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hiddevice.cpp
  DEPS nq_hidraw nq_kernel)
