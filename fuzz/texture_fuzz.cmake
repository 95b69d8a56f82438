# Compressed textures: the container readers with DDS decoding, the BC6H and
# BC7 block decoders, and texture descriptions over in-memory sources.
nq_fuzz(fuzz_texture
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/texture_fuzz.cpp
  DEPS nq_gimage nq_raylib nq_compress nq_cipher nq_kernel
  LIBS stb png jpeg)
nq_fuzz(fuzz_bptc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bptc_fuzz.cpp
  DEPS nq_gimage nq_raylib nq_compress nq_cipher nq_kernel
  LIBS stb png jpeg)
nq_fuzz(fuzz_gtx
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gtx_fuzz.cpp
  DEPS nq_gimage nq_raylib nq_compress nq_cipher nq_kernel
  LIBS stb png jpeg)
