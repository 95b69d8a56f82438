nq_fuzz(fuzz_packettcp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/packettcp_fuzz.cpp
  DEPS nq_socket nq_eventloop nq_clock nq_kernel)
