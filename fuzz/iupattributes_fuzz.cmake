# The element core's attribute texts: attribute lists, typed getters, the
# driver's readers at map time, and key names.
nq_fuzz(fuzz_iupattributes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/iupattributes_fuzz.cpp
  DEPS nq_uidriver nq_iupcore nq_kernel)
