find_package(benchmark REQUIRED)
nq_program(bench_transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport_bench.cpp
  DEPS nq_transport nq_socket nq_eventloop nq_clock nq_kernel
  LIBS benchmark::benchmark)
