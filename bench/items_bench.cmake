find_package(benchmark REQUIRED)
nq_program(bench_items
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/items_bench.cpp
  DEPS nq_items nq_objbase nq_oedefs nq_hash nq_kernel
  LIBS benchmark::benchmark)
