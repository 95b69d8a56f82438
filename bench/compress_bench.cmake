find_package(benchmark REQUIRED)
find_package(ZLIB REQUIRED)
nq_program(bench_compress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/compress_bench.cpp
  DEPS nq_compress nq_kernel
  LIBS lz4 ZLIB::ZLIB benchmark::benchmark)
