find_package(benchmark REQUIRED)
nq_program(bench_matrix
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/matrix_bench.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_kernel
  LIBS benchmark::benchmark)
