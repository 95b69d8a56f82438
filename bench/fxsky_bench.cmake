find_package(benchmark REQUIRED)
nq_program(bench_fxsky
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxsky_bench.cpp
  DEPS nq_fxsky nq_fxhooks nq_fxtrails nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_superrender
       nq_supervisor nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_settings nq_envelope nq_gimage nq_raylib
       nq_clock nq_math nq_hash nq_kernel
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
# The atmosphere's double-precision reference is shared with its tests.
target_include_directories(bench_fxsky PRIVATE ${PROJECT_SOURCE_DIR}/tests)
