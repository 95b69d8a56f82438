# Writes the client's version file: lfvwriter <file> <version>.
nq_program(lfvwriter SOURCES ${CMAKE_CURRENT_LIST_DIR}/lfvwriter.cpp
  DEPS nq_clientversion nq_hash)
