# The backdrop's objects: star fields, sky boxes, planets with rings and
# background meshes, and planet atmospheres.
nq_component(nq_fxsky SUBSYSTEM nq_fx
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fxcolourmesh.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxstarfield.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxskybox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxplanet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxatmosphere.cpp
  DEPS nq_fxparticles nq_fxmaterial nq_fxinfo nq_meshes nq_supervisor nq_scene nq_nqgl nq_gimage nq_math
       nq_clock nq_raylib nq_kernel)
