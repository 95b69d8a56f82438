nq_fuzz(fuzz_compress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/compress_fuzz.cpp
  DEPS nq_compress nq_kernel
  LIBS lz4)
