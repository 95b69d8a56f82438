nq_test(test_nq_encode
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/encbuf_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/encquant_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/huffman_tables_test.cpp
  DEPS nq_encode nq_kernel)

# The checked-in code tables are exactly what the generator makes.
add_test(NAME gen_huffman_tables_current
  COMMAND gen_huffman --check ${PROJECT_SOURCE_DIR}/src/nq/encode/huffman_tables.cpp)
