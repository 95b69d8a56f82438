nq_fuzz(fuzz_math_parse
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/math_parse_fuzz.cpp
  DEPS nq_math nq_hash)
