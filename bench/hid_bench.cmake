find_package(benchmark REQUIRED)
nq_program(bench_hid
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hid_bench.cpp
  DEPS nq_inputmanager
  LIBS benchmark::benchmark)
target_include_directories(bench_hid PRIVATE ${PROJECT_SOURCE_DIR}/tests)
