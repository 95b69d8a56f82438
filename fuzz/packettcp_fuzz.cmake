# The socket layer is compiled into the target so that the fuzzer's coverage
# instrumentation sees the frame parser.
nq_program(fuzz_packettcp
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/packettcp_fuzz.cpp
    ${NQ_SOURCE_ROOT}/nq/net/socket.cpp
  DEPS nq_eventloop nq_clock nq_kernel)
target_include_directories(fuzz_packettcp PRIVATE ${NQ_SOURCE_ROOT})
target_compile_options(fuzz_packettcp PRIVATE -fsanitize=fuzzer,address)
target_link_options(fuzz_packettcp PRIVATE -fsanitize=fuzzer,address)
