nq_component(nq_ringbuf SUBSYSTEM nq_foundation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ringbuffer.cpp
  DEPS nq_kernel)
