# The radar per frame at 1k and 10k objects with 0, 8 and 32 relays, and
# the target search.
find_package(benchmark REQUIRED)
nq_program(bench_radar
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/radar_bench.cpp
  DEPS nq_clientgame
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
