nq_fuzz(fuzz_shipstate
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipstate_fuzz.cpp
  DEPS ${NQ_FUZZ_SHIP_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
