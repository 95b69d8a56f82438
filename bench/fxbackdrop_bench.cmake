find_package(benchmark REQUIRED)
nq_program(bench_fxbackdrop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxbackdrop_bench.cpp
  DEPS nq_fxbackdrop nq_fxsky nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_superrender
       nq_supervisor nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_gimage nq_settings nq_envelope nq_raylib
       nq_compress nq_cipher nq_clock nq_math nq_hash nq_kernel
  LIBS benchmark::benchmark stb png jpeg z ${CMAKE_DL_LIBS})
