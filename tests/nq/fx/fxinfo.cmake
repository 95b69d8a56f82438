# The effects database and its definition-file reader.
nq_test(test_nq_fxinfo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxinfo_test.cpp
  DEPS nq_fxinfo nq_raylib nq_compress nq_cipher nq_hash nq_kernel)
