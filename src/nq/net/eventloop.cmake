nq_component(nq_eventloop SUBSYSTEM nq_network
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/eventloop.cpp
  DEPS nq_clock)
