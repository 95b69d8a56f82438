find_package(benchmark REQUIRED)
find_package(OpenSSL REQUIRED)
nq_program(bench_foundation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/foundation_bench.cpp
  DEPS nq_digest nq_kernel
  LIBS benchmark::benchmark OpenSSL::Crypto)
