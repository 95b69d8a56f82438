# Materials and textures with the image cache, primitives and meshes, mesh
# objects, and the table of loaded meshes.
nq_component(nq_meshes SUBSYSTEM nq_enginecore
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/supermat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqprimitive.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqmesh.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqmeshobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/meshmanager.cpp
  DEPS nq_scene nq_supervisor nq_gimage nq_nqgl nq_clock nq_math nq_kernel)
