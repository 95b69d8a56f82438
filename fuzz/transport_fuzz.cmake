nq_fuzz(fuzz_transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport_fuzz.cpp
  DEPS nq_transport nq_socket nq_eventloop nq_clock nq_kernel)
