find_package(benchmark REQUIRED)
nq_program(bench_widgets
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/widgets_bench.cpp
  DEPS nq_nqwnd nq_nqglheadless
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
