# Chat lines with flood control, sent through the client engine's game-event
# sender.
nq_component(nq_wgafchat SUBSYSTEM nq_network
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat.cpp
  DEPS nq_wgafnet nq_encode nq_clock nq_kernel)
