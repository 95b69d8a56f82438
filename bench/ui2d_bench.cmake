find_package(benchmark REQUIRED)
nq_program(bench_ui2d
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ui2d_bench.cpp
  DEPS nq_nqwnd nq_nqglheadless
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
