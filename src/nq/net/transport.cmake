nq_component(nq_transport SUBSYSTEM nq_network
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lockable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/udpdatagram.cpp
    ${CMAKE_CURRENT_LIST_DIR}/packetqueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/peertable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/udpxcvr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/udplisten.cpp
  DEPS nq_socket nq_eventloop nq_clock nq_kernel)
