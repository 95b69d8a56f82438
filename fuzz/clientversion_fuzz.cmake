# The client's version-file reader.
nq_fuzz(fuzz_clientversion
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clientversion_fuzz.cpp
  DEPS nq_clientversion nq_hash)
