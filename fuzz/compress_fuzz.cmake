# The decoders are compiled into the target itself so that libFuzzer's
# coverage instrumentation sees them.
nq_program(fuzz_compress
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/compress_fuzz.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/compressor.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/lzss.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/lzhuf.cpp
  DEPS nq_kernel
  LIBS lz4)
target_include_directories(fuzz_compress PRIVATE ${NQ_SOURCE_ROOT})
target_compile_options(fuzz_compress PRIVATE -fsanitize=fuzzer,address)
target_link_options(fuzz_compress PRIVATE -fsanitize=fuzzer,address)
