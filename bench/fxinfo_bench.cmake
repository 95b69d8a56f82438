find_package(benchmark REQUIRED)
nq_program(bench_fxinfo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxinfo_bench.cpp
  DEPS nq_fxinfo nq_raylib nq_compress nq_cipher nq_hash nq_kernel
  LIBS benchmark::benchmark)
