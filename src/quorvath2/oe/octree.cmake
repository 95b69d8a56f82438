# The object octree: cells, the potentially-colliding set and range queries.
nq_component(nq_octree SUBSYSTEM nq_oe
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/octree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/octreepairs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/octreequery.cpp
  DEPS nq_oeobject nq_oedefs nq_oeoverlap nq_oegeom nq_oetree nq_math nq_kernel)
