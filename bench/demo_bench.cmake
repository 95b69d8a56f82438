find_package(benchmark REQUIRED)
nq_program(bench_demo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/demo_bench.cpp
  DEPS nq_clientgame
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
