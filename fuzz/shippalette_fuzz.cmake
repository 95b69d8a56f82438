# The ship palette file, run in the client's Lua state.
nq_fuzz(fuzz_shippalette
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shippalette_fuzz.cpp
  DEPS nq_clientgame)
