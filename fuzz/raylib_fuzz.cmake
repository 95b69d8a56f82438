nq_fuzz(fuzz_raylib
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/raylib_fuzz.cpp
  DEPS nq_raylib nq_compress nq_cipher nq_kernel)
