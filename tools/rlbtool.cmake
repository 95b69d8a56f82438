# Command-line builder and inspector of resource libraries.
nq_program(rlbtool SOURCES ${CMAKE_CURRENT_LIST_DIR}/rlbtool.cpp
  DEPS nq_raylib nq_compress nq_cipher nq_kernel)
