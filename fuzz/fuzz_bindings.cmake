nq_fuzz(fuzz_bindings
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_bindings.cpp
  DEPS nq_inputmanager nq_settings)
