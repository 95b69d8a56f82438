find_package(benchmark REQUIRED)
nq_program(bench_widgetrows
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/widgetrows_bench.cpp
  DEPS nq_nqwnd nq_nqglheadless
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
