# Raw HID devices of the operating system (device nodes, identity, report
# descriptor, input reports).
nq_component(nq_hidraw SUBSYSTEM nq_input
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hidraw.cpp)
