nq_fuzz(fuzz_encode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/encode_fuzz.cpp
  DEPS nq_encode nq_kernel)
