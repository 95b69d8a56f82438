# The mesh-file readers, one target each over the same source: GAF files
# (fuzz_gaf), legacy GAF files (fuzz_gaflegacy) and ".lod" lists through the
# mesh manager (fuzz_lodlist). Their seeds come from the mesh-file writer
# through bin/fuzzseeds, like every target's.
set(NQ_MESH_FUZZ_DEPS nq_meshes nq_scene nq_supervisor nq_gimage nq_renderoctree nq_clock nq_settings nq_raylib
                      nq_compress nq_cipher nq_kernel)
nq_fuzz(fuzz_gaf SOURCES ${CMAKE_CURRENT_LIST_DIR}/gaf_fuzz.cpp DEPS ${NQ_MESH_FUZZ_DEPS}
        LIBS stb png jpeg z ${CMAKE_DL_LIBS})
nq_fuzz(fuzz_gaflegacy SOURCES ${CMAKE_CURRENT_LIST_DIR}/gaf_fuzz.cpp DEPS ${NQ_MESH_FUZZ_DEPS}
        LIBS stb png jpeg z ${CMAKE_DL_LIBS})
nq_fuzz(fuzz_lodlist SOURCES ${CMAKE_CURRENT_LIST_DIR}/gaf_fuzz.cpp DEPS ${NQ_MESH_FUZZ_DEPS}
        LIBS stb png jpeg z ${CMAKE_DL_LIBS})
target_compile_definitions(fuzz_gaf PRIVATE NQ_MESH_READER=0)
target_compile_definitions(fuzz_gaflegacy PRIVATE NQ_MESH_READER=1)
target_compile_definitions(fuzz_lodlist PRIVATE NQ_MESH_READER=2)
