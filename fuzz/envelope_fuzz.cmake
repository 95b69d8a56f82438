# The envelope code is compiled into the target itself so that libFuzzer's
# coverage instrumentation sees it.
nq_program(fuzz_envelope
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/envelope_fuzz.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/envelope.cpp
  DEPS nq_raylib nq_kernel)
target_include_directories(fuzz_envelope PRIVATE ${NQ_SOURCE_ROOT})
target_compile_options(fuzz_envelope PRIVATE -fsanitize=fuzzer,address)
target_link_options(fuzz_envelope PRIVATE -fsanitize=fuzzer,address)
