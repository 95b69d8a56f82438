# The collision step of the object engine: pair walk and pretest, and the
# physics worker pool that runs the narrow phase.
nq_component(nq_oestep SUBSYSTEM nq_oe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/collisionstep.cpp
  DEPS nq_oepair nq_oengine nq_oeobject nq_octree nq_oedefs nq_worker nq_kernel)
