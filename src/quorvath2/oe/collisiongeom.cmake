# Collision records with their placement rule, and the geometry primitives
# (distances, point-in-prism, contact construction) of the collision system.
nq_component(nq_oegeom SUBSYSTEM nq_oe
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/collisionrecords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/collisionshape.cpp
    ${CMAKE_CURRENT_LIST_DIR}/collisiongeom.cpp
  DEPS nq_oetree nq_math)
