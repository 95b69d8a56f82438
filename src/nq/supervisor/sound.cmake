# The audio mixer and the sound system: SuperSound, MixOutput, ducking, the
# limiter and the supervisor's sound-output members.
nq_component(nq_sound SUBSYSTEM nq_enginecore
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound.cpp
  DEPS nq_supervisor nq_kernel)
