# What the game objects use of neighbours that fill it later: the client
# layer's variables, call-outs and stub game-rule hooks, and the table of
# positional object sounds.
nq_component(nq_objcommon SUBSYSTEM nq_objects
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clientcallouts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/objectsounds.cpp
  DEPS nq_sound nq_kernel)
