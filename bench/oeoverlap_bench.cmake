find_package(benchmark REQUIRED)
nq_program(bench_oeoverlap
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oeoverlap_bench.cpp
  DEPS nq_oeoverlap nq_oegeom nq_oetree nq_math nq_hash nq_raylib nq_compress nq_cipher nq_kernel
  LIBS benchmark::benchmark)
