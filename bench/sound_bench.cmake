find_package(benchmark REQUIRED)
nq_program(bench_sound
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp
    ${PROJECT_SOURCE_DIR}/src/nq/sound/hostsound/hostconvert.cpp
  DEPS nq_sound nq_supervisor nq_raylib nq_kernel
  LIBS benchmark::benchmark stb)
target_compile_definitions(bench_sound PRIVATE NQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_sound sample_data)
