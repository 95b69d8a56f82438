find_package(benchmark REQUIRED)
nq_program(bench_encode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/encode_bench.cpp
  DEPS nq_encode nq_kernel
  LIBS benchmark::benchmark)
