# The matrix element's attribute names and values as scripts give them.
nq_fuzz(fuzz_matrixattr
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/matrixattr_fuzz.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_nqglheadless nq_kernel)
