# The weapon family of the game objects: explosions, missiles, guided
# missiles, mines, beams, soft objects and power-ups, with their shared
# pieces and the registration of their prototype classes.
nq_component(nq_oeweapons SUBSYSTEM nq_objects
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/weaponparts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/weaponclasses.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdexplosion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdmissile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ubermissile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdmine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/weaponmine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/beamer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/powerup.cpp
  DEPS nq_addons nq_items nq_fxlines nq_oestdobject nq_objbase nq_oestdhooks nq_objcommon nq_oemanager nq_oengine nq_oeobject nq_oetree
       nq_octree nq_fxparticles nq_scene nq_supervisor nq_encode nq_math nq_kernel)
