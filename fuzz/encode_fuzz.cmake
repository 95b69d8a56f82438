# The bit stream is compiled into the target itself so that libFuzzer's
# coverage instrumentation sees it.
nq_program(fuzz_encode
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/encode_fuzz.cpp
    ${NQ_SOURCE_ROOT}/nq/encode/encbuf.cpp
    ${NQ_SOURCE_ROOT}/nq/encode/encquant.cpp
    ${NQ_SOURCE_ROOT}/nq/encode/huffman_tables.cpp
  DEPS nq_kernel)
target_include_directories(fuzz_encode PRIVATE ${NQ_SOURCE_ROOT})
target_compile_options(fuzz_encode PRIVATE -fsanitize=fuzzer,address)
target_link_options(fuzz_encode PRIVATE -fsanitize=fuzzer,address)
