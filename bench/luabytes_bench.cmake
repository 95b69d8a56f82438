find_package(benchmark REQUIRED)
nq_program(bench_luabytes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luabytes_bench.cpp
  DEPS nq_luacypher nq_luahost
  LIBS z benchmark::benchmark)
