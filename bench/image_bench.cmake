find_package(benchmark REQUIRED)
nq_program(bench_image
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_bench.cpp
  DEPS nq_gimage nq_raylib nq_compress nq_cipher nq_kernel
  LIBS stb png jpeg benchmark::benchmark)
target_include_directories(bench_image PRIVATE ${PROJECT_SOURCE_DIR}/tests)
