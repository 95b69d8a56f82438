# The effects database with its definition-file reader, the effect materials,
# the textured and lightning lines, and the hooks through which the engine
# core reaches the database and the materials.
nq_component(nq_fxinfo SUBSYSTEM nq_fx
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fxinfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxnumber.cpp
  DEPS nq_raylib nq_kernel)

nq_component(nq_fxmaterial SUBSYSTEM nq_fx
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fxmaterial.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxmaterialpass.cpp
  DEPS nq_fxinfo nq_shaders nq_supervisor nq_scene nq_gimage nq_nqgl nq_envelope nq_math nq_raylib nq_kernel)

nq_component(nq_fxlines SUBSYSTEM nq_fx
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/nqtexturedline.cpp
  DEPS nq_supervisor nq_scene nq_nqgl nq_math nq_kernel)

nq_component(nq_fxhooks SUBSYSTEM nq_fx
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fxhooks.cpp
  DEPS nq_fxtrails nq_fxparticles nq_fxmaterial nq_fxinfo nq_supervisor)
