nq_component(nq_socket SUBSYSTEM nq_network
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/socket.cpp
  DEPS nq_eventloop nq_clock nq_kernel)
