# Inventory items: the item interface and plain item, item handles, the
# live-item index, the storage, mission and general items, the item
# definition store and the inventory call-outs.
nq_component(nq_items SUBSYSTEM nq_objects
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/defparams.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inventoryitem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inventoryitems.cpp
    ${CMAKE_CURRENT_LIST_DIR}/itemcallouts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/itemdefs.cpp
  DEPS nq_objbase nq_oedefs nq_hash nq_encode nq_kernel)
# Ship add-ons: the add-on base with the live add-on registry, the eight
# kinds (laser, missile and mine launchers, power cell, engine, lightning gun,
# trigger beam, passive), their hooks into sound and effects, the segment
# pick, and the add-on definition store.
nq_component(nq_addons SUBSYSTEM nq_objects
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/addon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/addondefs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/addonhooks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/addonsupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/addonengine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/addonlaser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/addonlaunchers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/addonbeams.cpp
  DEPS nq_items nq_objbase nq_oemanager nq_oengine nq_octree nq_oewalk nq_oetree nq_oeobject nq_oedefs
       nq_fxparticles nq_fxlines nq_sound nq_supervisor nq_scene nq_wgafnet nq_encode nq_math nq_kernel)
# The add-on item: an inventory item that owns a live add-on and its rounds.
nq_component(nq_addonitem SUBSYSTEM nq_objects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/addonitem.cpp
  DEPS nq_addons nq_items nq_encode nq_kernel)
