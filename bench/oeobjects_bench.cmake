find_package(benchmark REQUIRED)
nq_program(bench_oeobjects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oeobjects_bench.cpp
  DEPS nq_oestdobject nq_oestdhooks nq_objbase nq_objcommon nq_oemanager nq_oengine nq_oestep nq_oepair
       nq_oewalk nq_oecontact nq_oeobject nq_octree nq_oeoverlap nq_oegeom nq_oedefs nq_oetree nq_wgafnet
       nq_worker nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_superrender nq_supervisor
       nq_meshes nq_nqglheadless nq_proxy nq_scene nq_nqgl nq_gimage nq_renderoctree nq_settings nq_envelope
       nq_clock nq_hash nq_raylib nq_compress nq_cipher nq_encode nq_math nq_kernel
  LIBS benchmark::benchmark stb png jpeg z ${CMAKE_DL_LIBS})
