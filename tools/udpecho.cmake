# Echo server and client to try the reliable-UDP transport by hand.
nq_program(udpecho_server
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/udpecho_server.cpp ${CMAKE_CURRENT_LIST_DIR}/udpecho_common.cpp
  DEPS toolutil nq_transport nq_socket nq_eventloop nq_clock nq_kernel)
nq_program(udpecho_client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/udpecho_client.cpp ${CMAKE_CURRENT_LIST_DIR}/udpecho_common.cpp
  DEPS toolutil nq_transport nq_socket nq_eventloop nq_clock nq_kernel)
