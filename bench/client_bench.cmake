find_package(benchmark REQUIRED)
nq_program(bench_client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_bench.cpp
  DEPS nq_clientgame
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
target_compile_definitions(bench_client PRIVATE NQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_client sample_data client_run_dir)
