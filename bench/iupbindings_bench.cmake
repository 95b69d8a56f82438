find_package(benchmark REQUIRED)
nq_program(bench_iupbindings
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/iupbindings_bench.cpp
  DEPS nq_uidriver nq_iupcore nq_luahost nq_luaencbuf nq_luna nq_encode nq_kernel
  LIBS benchmark::benchmark)
target_compile_definitions(bench_iupbindings PRIVATE NQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
