nq_test(test_nq_envelope
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/envelope_test.cpp
  DEPS nq_envelope nq_raylib nq_kernel)
