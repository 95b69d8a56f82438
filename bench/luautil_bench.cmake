find_package(benchmark REQUIRED)
nq_program(bench_luautil
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luautil_bench.cpp
  DEPS nq_luautil nq_luahost nq_luna nq_eventloop nq_clock
  LIBS benchmark::benchmark)
