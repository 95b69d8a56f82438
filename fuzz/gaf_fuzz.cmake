# The mesh-file readers, one target each over the same source: GAF files
# (fuzz_gaf), legacy GAF files (fuzz_gaflegacy) and ".lod" lists through the
# mesh manager (fuzz_lodlist). Their seeds are written by the mesh-file
# writer (bin/gafwriter seeds) into corpus/<target>.
foreach(reader IN ITEMS gaf:0 gaflegacy:1 lodlist:2)
  string(REPLACE ":" ";" parts ${reader})
  list(GET parts 0 name)
  list(GET parts 1 number)
  nq_fuzz(fuzz_${name}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gaf_fuzz.cpp
    DEPS nq_meshes nq_scene nq_supervisor nq_gimage nq_renderoctree nq_clock nq_settings nq_raylib nq_compress
         nq_cipher nq_kernel
    LIBS stb png jpeg z ${CMAKE_DL_LIBS})
  target_compile_definitions(fuzz_${name} PRIVATE NQ_MESH_READER=${number})
  add_dependencies(fuzz_${name} fuzz_mesh_seeds)
endforeach()
add_custom_target(fuzz_mesh_seeds
  COMMAND gafwriter seeds ${CMAKE_CURRENT_BINARY_DIR}/corpus
  COMMENT "Writing the mesh readers' seeds")
