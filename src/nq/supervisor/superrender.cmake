# The frame: stepping the scene lists, the scene passes, the primitive lists
# with their render-state sort, instanced primitive drawing and the edge-line
# sweep, the cascaded shadow maps and their workers, the glow and the
# lens-flare renderer, and the stand-ins for effects materials.
nq_component(nq_superrender SUBSYSTEM nq_render
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/superrender.cpp
    ${CMAKE_CURRENT_LIST_DIR}/superrenderprim.cpp
    ${CMAKE_CURRENT_LIST_DIR}/superrenderedges.cpp
    ${CMAKE_CURRENT_LIST_DIR}/supershadow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/supershadowworkers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/superglow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/allflares.cpp
  DEPS nq_supervisor nq_shaders nq_meshes nq_proxy nq_scene nq_nqgl nq_worker nq_math nq_kernel)
