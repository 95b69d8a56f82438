find_package(benchmark REQUIRED)
# The loopback HTTP server comes from the client's tests.
nq_program(bench_clientlua
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clientlua_bench.cpp
  DEPS nq_clientgame
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
target_include_directories(bench_clientlua PRIVATE ${PROJECT_SOURCE_DIR}/tests)
