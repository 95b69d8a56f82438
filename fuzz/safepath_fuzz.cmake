# The confinement of writable file names to the data directory.
nq_fuzz(fuzz_safepath
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/safepath_fuzz.cpp
  DEPS nq_clientconsole)
