find_package(benchmark REQUIRED)
nq_program(bench_lua
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lua_bench.cpp
  DEPS nq_luahost nq_luna
  LIBS benchmark::benchmark)
