# Whole-world reads of the object engine: scene snapshot, principal axes and
# memory report.
nq_component(nq_oescene SUBSYSTEM nq_oe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scenedump.cpp
  DEPS nq_oengine nq_oeobject nq_octree nq_oetree nq_encode nq_math nq_kernel)
