# Overlap tests of octree cells, box tests of the collision walks and the
# distance queries against placed collision trees.
nq_component(nq_oeoverlap SUBSYSTEM nq_oe
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/overlap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/boxtests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/obbdistance.cpp
  DEPS nq_oegeom nq_math)
