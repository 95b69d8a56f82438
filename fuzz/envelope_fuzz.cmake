nq_fuzz(fuzz_envelope
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/envelope_fuzz.cpp
  DEPS nq_envelope nq_raylib nq_kernel)
