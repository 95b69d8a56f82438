# Trail lines with their registry, which trail emitters reach through the
# trail-line hooks; the scanner sweep and polygon effects, which need only the
# scene objects and the render driver.
nq_component(nq_fxtrails SUBSYSTEM nq_fx
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fxtrail.cpp
  DEPS nq_fxparticles nq_fxmaterial nq_fxlines nq_supervisor nq_scene nq_nqgl nq_math nq_kernel)

nq_component(nq_fxscanner SUBSYSTEM nq_fx
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fxscanner.cpp
  DEPS nq_supervisor nq_scene nq_nqgl nq_math nq_clock nq_kernel)
