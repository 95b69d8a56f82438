# The demo client: logs in to a game server (normally the stand-in), sends a
# few items and a chat line, prints what comes back and logs out.
nq_program(wgafdemo SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  DEPS toolutil nq_wgafchat nq_wgafnet nq_transport nq_socket nq_eventloop nq_encode nq_settings nq_raylib
       nq_compress nq_cipher nq_digest nq_worker nq_clock nq_kernel)
