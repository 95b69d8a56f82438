# Huffman-coded bit stream (EncodeBuffer), its code tables and the quantised
# float, vector and rotation encodings.
nq_component(nq_encode SUBSYSTEM nq_foundation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/encbuf.cpp
    ${CMAKE_CURRENT_LIST_DIR}/encquant.cpp
    ${CMAKE_CURRENT_LIST_DIR}/huffman_tables.cpp
  DEPS nq_kernel)
