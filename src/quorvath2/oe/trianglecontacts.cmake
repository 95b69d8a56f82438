# Contacts between the triangles of collision-tree leaves (swept, static and
# sphere generators).
nq_component(nq_oecontact SUBSYSTEM nq_oe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/trianglecontacts.cpp
  DEPS nq_oegeom nq_math)
