# The library extractors, in a working directory of their own: nothing may
# land outside it.
nq_fuzz(fuzz_rlextract
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rlextract_fuzz.cpp
  DEPS nq_raylib nq_compress nq_cipher nq_kernel)
