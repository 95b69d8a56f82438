# The client's console commands other than "set", with the scripts they call
# and the headless renderer "dump" and "query" read.
nq_fuzz(fuzz_consolecommands
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/consolecommands_fuzz.cpp
  DEPS nq_clientconsole nq_nqglheadless
  LIBS ${CMAKE_DL_LIBS})
