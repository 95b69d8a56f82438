nq_fuzz(fuzz_console
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_fuzz.cpp
  DEPS nq_console nq_raylib nq_compress nq_cipher nq_kernel)
