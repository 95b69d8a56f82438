# The chat filter with its word lists.
nq_fuzz(fuzz_chatfilter
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chatfilter_fuzz.cpp
  DEPS nq_chatfilter nq_raylib nq_kernel)
