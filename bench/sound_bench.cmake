find_package(benchmark REQUIRED)
nq_program(bench_sound
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp
    ${PROJECT_SOURCE_DIR}/src/nq/sound/hostsound/hostconvert.cpp
  DEPS nq_sound nq_supervisor nq_raylib nq_kernel
  LIBS benchmark::benchmark stb)
target_compile_definitions(bench_sound PRIVATE NQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_sound sample_data)
# The rich track of the Ogg decoding benchmark, made by sox (with its fixed
# random numbers, so every build decodes the same noise) and oggenc.
find_program(NQ_SOX sox REQUIRED)
find_program(NQ_OGGENC oggenc REQUIRED)
set(NQ_BENCH_RICH_TRACK ${PROJECT_BINARY_DIR}/bench-data/rich10s.ogg)
add_custom_command(
  OUTPUT ${NQ_BENCH_RICH_TRACK}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/bench-data
  COMMAND ${NQ_SOX} -R -n -r 44100 -c 2 -b 16 -e signed-integer ${PROJECT_BINARY_DIR}/bench-data/rich10s.wav
          synth 10 pinknoise synth 10 sine mix 110-1760 synth 10 square amod 3 vol 0.5
  COMMAND ${NQ_OGGENC} -Q -o ${NQ_BENCH_RICH_TRACK} ${PROJECT_BINARY_DIR}/bench-data/rich10s.wav
  COMMENT "Making the benchmark's rich 10 s track")
add_custom_target(bench_sound_data DEPENDS ${NQ_BENCH_RICH_TRACK})
add_dependencies(bench_sound bench_sound_data)
target_compile_definitions(bench_sound PRIVATE NQ_RICH_TRACK="${NQ_BENCH_RICH_TRACK}")
