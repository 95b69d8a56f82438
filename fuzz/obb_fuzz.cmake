nq_fuzz(fuzz_obb
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/obb_fuzz.cpp
  DEPS nq_oetree nq_raylib nq_compress nq_cipher nq_kernel
  LIBS lz4)
