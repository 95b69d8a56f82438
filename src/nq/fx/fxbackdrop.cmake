# The sector backdrop with its fog and storm, and the particle fields of its
# debris and fog particles.
nq_component(nq_fxbackdrop SUBSYSTEM nq_fx
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fxparticlefield.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxbackdrop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxbackdropfog.cpp
  DEPS nq_fxsky nq_fxparticles nq_fxinfo nq_superrender nq_supervisor nq_meshes nq_scene nq_nqgl nq_gimage nq_math nq_clock
       nq_kernel)
