# The entries of a backdrop script's list, built as Lua values and read.
nq_fuzz(fuzz_backdropentries
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backdropentries_fuzz.cpp
  DEPS nq_backdropscript nq_luautil nq_luahost nq_luna nq_eventloop nq_clock nq_raylib nq_kernel)
