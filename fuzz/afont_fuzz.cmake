nq_fuzz(fuzz_afont
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/afont_fuzz.cpp
  DEPS nq_nqwnd nq_kernel)
nq_fuzz(fuzz_textlayout
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/textlayout_fuzz.cpp
  DEPS nq_nqwnd nq_kernel)
