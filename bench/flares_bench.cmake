find_package(benchmark REQUIRED)
nq_program(bench_flares
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flares_bench.cpp
  DEPS nq_superrender nq_shaders nq_supervisor nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings
       nq_raylib nq_clock nq_math nq_hash nq_kernel
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
