# Materials, textures and the image cache, primitives and meshes, and mesh
# objects, through the headless render driver copied into a temporary
# "drivers" directory. Texture fixtures are images built by the image tests'
# helpers in memory files.
nq_test(test_nq_meshes
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/supermat_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqmesh_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqmeshobject_test.cpp
  DEPS nq_meshes nq_scene nq_supervisor nq_gimage nq_renderoctree nq_clock nq_settings nq_raylib nq_compress
       nq_cipher nq_kernel
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
if(TARGET test_nq_meshes)
  add_dependencies(test_nq_meshes nqglheadless)
endif()

# Mesh files, the mesh manager's loading and level-of-detail lists,
# progressive meshes and procedural primitives; fixtures are written by the
# project's own mesh-file writer into memory entries of the archive layer.
nq_test(test_nq_meshfiles
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gafmesh_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gaflegacy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/meshmanager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqpmesh_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/meshprocedural_test.cpp
  DEPS gafwrite nq_meshes nq_scene nq_supervisor nq_gimage nq_renderoctree nq_clock nq_settings nq_raylib
       nq_compress nq_cipher nq_kernel
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
if(TARGET test_nq_meshfiles)
  add_dependencies(test_nq_meshfiles nqglheadless)
endif()
