# Generator of the bit stream's Huffman code tables (src/nq/encode/huffman_tables.cpp).
nq_program(gen_huffman SOURCES ${CMAKE_CURRENT_LIST_DIR}/gen_huffman.cpp)
