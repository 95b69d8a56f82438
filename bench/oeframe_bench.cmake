find_package(benchmark REQUIRED)
nq_program(bench_oeframe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oeframe_bench.cpp
  DEPS nq_oestep nq_oepair nq_oewalk nq_oecontact nq_oengine nq_oeobject nq_octree nq_oeoverlap
       nq_oegeom nq_oedefs nq_oetree nq_raylib nq_compress nq_cipher nq_encode nq_math nq_worker
       nq_kernel
  LIBS benchmark::benchmark)
