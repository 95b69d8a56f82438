# The client's console-variable "set" lines.
nq_fuzz(fuzz_clientset
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clientset_fuzz.cpp
  DEPS nq_clientconsole nq_nqglheadless
  LIBS ${CMAKE_DL_LIBS})
