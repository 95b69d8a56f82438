# Collision-tree walks between two shapes, and the segment and cylinder
# queries against one placed tree.
nq_component(nq_oewalk SUBSYSTEM nq_oe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/treewalk.cpp
  DEPS nq_oecontact nq_oeoverlap nq_oegeom nq_math)
