# The client's handling of server data through ClientEngine.
nq_fuzz(fuzz_clientserver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clientserver_fuzz.cpp
  DEPS nq_clientgame nq_nqglheadless
  LIBS ${CMAKE_DL_LIBS})
