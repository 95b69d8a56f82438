find_package(benchmark REQUIRED)
nq_program(bench_navmap
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/navmap_bench.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_nqglheadless nq_kernel
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
