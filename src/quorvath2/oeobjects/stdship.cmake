# The ship object: ports, controls handed to the engine add-on, energy from
# the power cells, health, shield, turrets, commands and its network state;
# with the hooks it uses of the effects system.
nq_component(nq_oestdship SUBSYSTEM nq_objects
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/stdship.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shipcommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shipstate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shiphooks.cpp
  DEPS nq_oestdobject nq_oeshipports nq_addons nq_items nq_objbase nq_oestdhooks nq_objcommon nq_oemanager
       nq_oengine nq_oeobject nq_fxscanner nq_fxparticles nq_meshes nq_scene nq_wgafnet nq_encode nq_math nq_kernel)
