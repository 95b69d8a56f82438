# The client's command-line parser.
nq_fuzz(fuzz_client_commandline
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_commandline_fuzz.cpp
  DEPS nq_clientgame)
