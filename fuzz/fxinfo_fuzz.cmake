nq_fuzz(fuzz_fxinfo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxinfo_fuzz.cpp
  DEPS nq_fxinfo nq_raylib nq_compress nq_cipher nq_hash nq_kernel)
