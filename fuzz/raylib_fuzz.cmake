# The resource-library reader, its decoders and its cipher are compiled into
# the target itself so that libFuzzer's coverage instrumentation sees them.
nq_program(fuzz_raylib
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/raylib_fuzz.cpp
    ${NQ_SOURCE_ROOT}/nq/kernel/raylib.cpp
    ${NQ_SOURCE_ROOT}/nq/kernel/rlfile.cpp
    ${NQ_SOURCE_ROOT}/nq/kernel/rltoken.cpp
    ${NQ_SOURCE_ROOT}/nq/kernel/rlpack.cpp
    ${NQ_SOURCE_ROOT}/nq/kernel/rlextract.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/compressor.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/lzss.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/lzhuf.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/cypher.cpp
    ${NQ_SOURCE_ROOT}/nq/utils/cyphertable.cpp
  DEPS nq_kernel
  LIBS lz4)
target_include_directories(fuzz_raylib PRIVATE ${NQ_SOURCE_ROOT})
target_compile_options(fuzz_raylib PRIVATE -fsanitize=fuzzer,address)
target_link_options(fuzz_raylib PRIVATE -fsanitize=fuzzer,address)
