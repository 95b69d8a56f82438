nq_test(test_nq_raylib
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/raylib_archive_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raylib_reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raylib_token_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raylib_damage_test.cpp
  DEPS nq_raylib nq_compress nq_cipher nq_kernel)
