find_package(benchmark REQUIRED)
nq_program(bench_tree
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tree_bench.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_nqglheadless nq_kernel
  LIBS benchmark::benchmark)
