# The sample run with the OpenGL driver beside the headless driver.
if(TARGET nqglopengl)
  find_package(benchmark REQUIRED)
  nq_program(bench_opengl
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/opengl_bench.cpp
    LIBS benchmark::benchmark)
  target_compile_definitions(bench_opengl PRIVATE NQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_dependencies(bench_opengl quorvathclient sample_data client_run_dir)
endif()
