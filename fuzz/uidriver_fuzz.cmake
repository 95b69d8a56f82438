nq_fuzz(fuzz_uidriver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/uidriver_fuzz.cpp
  DEPS nq_uidriver nq_iupcore nq_kernel)
