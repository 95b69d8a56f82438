# The sound-output plug-in over ALSA, written to <build>/drivers.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::ALSA)
  pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET GLOBAL alsa)
endif()
nq_plugin(hostsound
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/hostsound.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hostconvert.cpp
  LIBS PkgConfig::ALSA)
