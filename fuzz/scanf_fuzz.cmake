# iup.Scanf's format lines, argument values and typed answers.
nq_fuzz(fuzz_scanf
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_scanf.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_kernel)
