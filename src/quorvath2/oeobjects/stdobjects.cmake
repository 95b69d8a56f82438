# Hooks of the standard objects into the effects system and the mesh loader
# (effect names and instances, mesh-attached effects, mesh objects by file).
nq_component(nq_oestdhooks SUBSYSTEM nq_objects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stdobjecthooks.cpp
  DEPS nq_fxparticles nq_fxinfo nq_meshes nq_scene nq_kernel)
# A ship's port list, exhaust points, damage effects and extra nodes from the
# "ActivePorts" text and the mesh's hierarchy-node texts.
nq_component(nq_oeshipports SUBSYSTEM nq_objects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipports.cpp
  DEPS nq_oestdhooks nq_objcommon nq_oedefs nq_meshes nq_scene nq_math nq_kernel)
# The standard game object (scene object, collision shape, mass, radar
# values, commands, death) and the weapon base (life, damage, hit rules).
nq_component(nq_oestdobject SUBSYSTEM nq_objects
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/stdobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdobjectpreview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdweapon.cpp
  DEPS nq_objbase nq_oestdhooks nq_objcommon nq_oemanager nq_oengine nq_oeobject nq_oetree nq_meshes
       nq_scene nq_supervisor nq_gimage nq_math nq_kernel)
