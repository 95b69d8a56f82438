# The position box's attributes and tree as scripts set and change them.
nq_fuzz(fuzz_cboxattributes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cboxattributes_fuzz.cpp
  DEPS nq_uidriver nq_iupcore nq_kernel)
