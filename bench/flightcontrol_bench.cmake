# Flight control per object step with 1k objects in the scene.
find_package(benchmark REQUIRED)
nq_program(bench_flightcontrol
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flightcontrol_bench.cpp
  DEPS nq_clientgame
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
