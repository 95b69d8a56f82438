find_package(benchmark REQUIRED)
nq_program(bench_chatfilter
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chatfilter_bench.cpp
  DEPS nq_chatfilter nq_raylib nq_kernel
  LIBS benchmark::benchmark)
