# The Lua EventBuffer type reading server payloads.
nq_fuzz(fuzz_eventbuffer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/eventbuffer_fuzz.cpp
  DEPS nq_luaencbuf nq_luna nq_luahost nq_wgafnet nq_encode nq_raylib nq_math nq_kernel)
