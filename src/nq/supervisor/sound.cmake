# The audio mixer and the sound system: SuperSound, MixOutput, ducking, the
# limiter and the supervisor's sound-output members; sound definitions,
# voices (in memory and streamed Ogg Vorbis), positional sounds, the sound
# list window, sample files and the sound capture.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::VORBISFILE)
  pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET GLOBAL vorbisfile)
endif()
nq_component(nq_sound SUBSYSTEM nq_enginecore
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sound.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sounddefs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/soundvoices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/soundsample.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound3dobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/soundlist.cpp
  DEPS nq_supervisor nq_raylib nq_clock nq_kernel
  LIBS PkgConfig::VORBISFILE)
