# The player view camera's update per frame with 1k objects in the scene.
find_package(benchmark REQUIRED)
nq_program(bench_camera
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_bench.cpp
  DEPS nq_clientgame
  LIBS benchmark::benchmark ${CMAKE_DL_LIBS})
