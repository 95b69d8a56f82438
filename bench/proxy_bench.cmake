find_package(benchmark REQUIRED)
nq_program(bench_proxy
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/proxy_bench.cpp
  DEPS nq_proxy nq_meshes nq_gimage nq_nqglheadless nq_supervisor nq_scene nq_nqgl nq_hash
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
