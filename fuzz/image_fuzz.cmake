nq_fuzz(fuzz_image
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_fuzz.cpp
  DEPS nq_gimage nq_raylib nq_compress nq_cipher nq_kernel
  LIBS png jpeg)
