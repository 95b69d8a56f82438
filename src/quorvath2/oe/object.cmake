# World object base: state, mass and inertia, release rule, attachment.
nq_component(nq_oeobject SUBSYSTEM nq_oe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/object.cpp
  DEPS nq_oengine nq_octree nq_oedefs nq_oetree nq_math nq_kernel)
