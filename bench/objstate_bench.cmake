find_package(benchmark REQUIRED)
nq_program(bench_objstate
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objstate_bench.cpp
  DEPS nq_objbase nq_objcommon nq_scene nq_oemanager nq_oengine nq_oestep nq_oepair nq_oewalk nq_oecontact
       nq_oeobject nq_octree nq_oeoverlap nq_oegeom nq_oedefs nq_oetree nq_wgafnet nq_worker nq_raylib
       nq_compress nq_cipher nq_encode nq_math nq_kernel
  LIBS benchmark::benchmark)
