# Materials and textures with the image cache, primitives and meshes, mesh
# objects, progressive meshes, procedural primitives, the mesh-file readers
# and the table of loaded meshes.
nq_component(nq_meshes SUBSYSTEM nq_enginecore
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/supermat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqprimitive.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqmesh.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqmeshobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/meshmanager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/meshprocedural.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqpmesh.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqpmeshobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gafmesh.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gaflegacy.cpp
  DEPS nq_scene nq_supervisor nq_gimage nq_nqgl nq_clock nq_math nq_kernel)
