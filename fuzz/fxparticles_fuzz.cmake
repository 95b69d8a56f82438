# The node text of mesh-attached effects, and definition files built into
# groups, emitters, running effects with their trail lines and continuous
# objects (with a scanner sweep and a polygon effect shaped by the input),
# drawn on the headless render driver.
nq_fuzz(fuzz_fxnodetext
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxnodetext_fuzz.cpp
  DEPS nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_supervisor nq_meshes nq_scene nq_nqgl
       nq_gimage nq_envelope nq_raylib nq_compress nq_cipher nq_clock nq_math nq_hash nq_kernel
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
nq_fuzz(fuzz_fxplay
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fxplay_fuzz.cpp
  DEPS nq_fxtrails nq_fxscanner nq_nqglheadless nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_supervisor nq_meshes nq_scene nq_nqgl
       nq_gimage nq_envelope nq_raylib nq_compress nq_cipher nq_clock nq_math nq_hash nq_kernel
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
