nq_component(nq_compress SUBSYSTEM nq_foundation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/compressor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lzss.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lzhuf.cpp
  DEPS nq_kernel
  LIBS lz4)
