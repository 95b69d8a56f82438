# The game-server client: connection and login, the item protocol, the send
# queue with packet building and fragments.
nq_component(nq_wgafnet SUBSYSTEM nq_network
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/eventbuf.cpp
    ${CMAKE_CURRENT_LIST_DIR}/items.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fragment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/loginproof.cpp
    ${CMAKE_CURRENT_LIST_DIR}/login.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clientif.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clientsend.cpp
  DEPS nq_transport nq_socket nq_eventloop nq_encode nq_worker nq_settings nq_raylib nq_compress nq_cipher
       nq_digest nq_clock nq_kernel
  LIBS crypt)
