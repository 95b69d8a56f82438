# Narrow phase of one object pair and the collision response.
nq_component(nq_oepair SUBSYSTEM nq_oe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/collisionpair.cpp
  DEPS nq_oewalk nq_oengine nq_oeobject nq_math)
