nq_component(nq_envelope SUBSYSTEM nq_foundation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/envelope.cpp
  DEPS nq_raylib nq_kernel)
