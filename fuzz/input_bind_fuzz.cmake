nq_fuzz(fuzz_input_bind
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_bind_fuzz.cpp
  DEPS nq_inputmanager)
