find_package(benchmark REQUIRED)
nq_program(bench_renderoctree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderoctree_bench.cpp
  DEPS nq_renderoctree nq_scene
  LIBS benchmark::benchmark)
