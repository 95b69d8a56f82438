# Object definitions with their lazy prototypes, the class registry interface,
# and the object manager with its "object" definition loader.
nq_component(nq_oemanager SUBSYSTEM nq_oe
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/objectdef.cpp
    ${CMAKE_CURRENT_LIST_DIR}/objectmanager.cpp
  DEPS nq_oeobject nq_octree nq_oedefs nq_oetree nq_kernel)
