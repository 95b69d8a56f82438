find_package(benchmark REQUIRED)
nq_program(bench_input
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_bench.cpp
  DEPS nq_inputmanager
  LIBS benchmark::benchmark)
