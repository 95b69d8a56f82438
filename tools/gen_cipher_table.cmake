nq_program(gen_cipher_table SOURCES ${CMAKE_CURRENT_LIST_DIR}/gen_cipher_table.cpp)
