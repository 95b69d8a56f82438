nq_program(fuzz_math_parse
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/math_parse_fuzz.cpp
  DEPS nq_math nq_hash)
target_compile_options(fuzz_math_parse PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_math_parse PRIVATE -fsanitize=fuzzer)
