find_package(benchmark REQUIRED)
nq_program(bench_texture
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/texture_bench.cpp
  DEPS nq_supervisor nq_meshes nq_scene nq_gimage nq_renderoctree nq_clock nq_settings nq_raylib nq_compress
       nq_cipher nq_kernel
  LIBS squish stb png jpeg z benchmark::benchmark ${CMAKE_DL_LIBS})
target_include_directories(bench_texture PRIVATE ${PROJECT_SOURCE_DIR}/tests)
find_package(OpenMP REQUIRED)
target_link_libraries(bench_texture PRIVATE OpenMP::OpenMP_CXX)
