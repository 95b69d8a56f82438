# Shader programs and effects: the program factories and the effect
# registry of the supervisor, the effect classes with their parameters and
# vertex buffers, the lookup textures, and the stand-ins for what the
# effects read of later parts.
nq_component(nq_shaders SUBSYSTEM nq_render
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shaders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqeffect.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effectvertex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effectfragment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effectpass.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effectlookup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/effectbindings.cpp
  DEPS nq_supervisor nq_meshes nq_proxy nq_scene nq_raylib nq_clock nq_math nq_kernel)
# The supervisor calls into the registry and the registry into the
# supervisor; a third pass over the cycle lets a link that reaches the
# supervisor late still find the registry.
set_target_properties(nq_shaders_lib PROPERTIES LINK_INTERFACE_MULTIPLICITY 3)
