find_package(benchmark REQUIRED)
nq_program(bench_oewalk
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oewalk_bench.cpp
  DEPS nq_oewalk nq_oecontact nq_oeoverlap nq_oegeom nq_oetree nq_math nq_hash nq_raylib
       nq_compress nq_cipher nq_kernel
  LIBS benchmark::benchmark)
