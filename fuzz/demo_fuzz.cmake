# Demo files through playback.
nq_fuzz(fuzz_demo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/demo_fuzz.cpp
  DEPS nq_clientgame nq_nqglheadless
  LIBS ${CMAKE_DL_LIBS})
