# The transport sources are compiled into the target itself so that
# libFuzzer's coverage instrumentation sees them.
nq_program(fuzz_transport
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/transport_fuzz.cpp
    ${NQ_SOURCE_ROOT}/nq/net/lockable.cpp
    ${NQ_SOURCE_ROOT}/nq/net/udpdatagram.cpp
    ${NQ_SOURCE_ROOT}/nq/net/packetqueue.cpp
    ${NQ_SOURCE_ROOT}/nq/net/peertable.cpp
    ${NQ_SOURCE_ROOT}/nq/net/udpxcvr.cpp
    ${NQ_SOURCE_ROOT}/nq/net/udplisten.cpp
  DEPS nq_socket nq_eventloop nq_clock nq_kernel)
target_include_directories(fuzz_transport PRIVATE ${NQ_SOURCE_ROOT})
target_compile_options(fuzz_transport PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_transport PRIVATE -fsanitize=fuzzer,address,undefined)
