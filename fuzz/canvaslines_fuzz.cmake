# The canvas's line text (CANVASLINES) as scripts give it.
nq_fuzz(fuzz_canvaslines
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/canvaslines_fuzz.cpp
  DEPS nq_uidriver nq_iupcore nq_kernel)
