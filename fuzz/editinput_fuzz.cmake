nq_fuzz(fuzz_editinput
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/editinput_fuzz.cpp
  DEPS nq_nqwnd nq_kernel)
