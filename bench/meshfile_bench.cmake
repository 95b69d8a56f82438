find_package(benchmark REQUIRED)
nq_program(bench_meshfile
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/meshfile_bench.cpp
  DEPS gafwrite nq_meshes nq_scene nq_supervisor nq_gimage nq_renderoctree nq_clock nq_settings nq_raylib
       nq_compress nq_cipher nq_kernel
  LIBS stb png jpeg z benchmark::benchmark ${CMAKE_DL_LIBS})
