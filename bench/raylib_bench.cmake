find_package(benchmark REQUIRED)
nq_program(bench_raylib
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/raylib_bench.cpp
  DEPS nq_raylib nq_compress nq_cipher nq_kernel
  LIBS benchmark::benchmark)
