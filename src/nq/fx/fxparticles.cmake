# Particle groups (the shaped ones with the shared particle meshes), emitters
# (the continuous ones with exhaust trails, lines and flares), the effect
# manager and effect instances (with the effects of mesh nodes): one
# component, since each of them builds or feeds the others.
nq_component(nq_fxparticles SUBSYSTEM nq_fx
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fxparams.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxpgroup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxsprites.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxpgroupkinds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxshaped.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxemitters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxemitterkinds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxcontinuous.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxflare.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxmanager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxevent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fxmeshnodes.cpp
  DEPS nq_fxmaterial nq_fxlines nq_fxinfo nq_meshes nq_scene nq_supervisor nq_superrender nq_nqgl nq_envelope nq_math nq_hash
       nq_clock nq_raylib nq_kernel)
