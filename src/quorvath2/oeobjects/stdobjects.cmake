# Hooks of the standard objects into parts of the client that come later
# (effects, mesh loading by file, skins, teammate rule, collision view).
nq_component(nq_oestdseams SUBSYSTEM nq_objects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stdseams.cpp
  DEPS nq_meshes nq_scene nq_kernel)
# A ship's port list, exhaust points, damage effects and extra nodes from the
# "ActivePorts" text and the mesh's hierarchy-node texts.
nq_component(nq_oeshipports SUBSYSTEM nq_objects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipports.cpp
  DEPS nq_oestdseams nq_oedefs nq_meshes nq_scene nq_math nq_kernel)
