find_package(benchmark REQUIRED)
nq_program(bench_mixer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mixer_bench.cpp
  DEPS nq_sound nq_supervisor
  LIBS benchmark::benchmark)
