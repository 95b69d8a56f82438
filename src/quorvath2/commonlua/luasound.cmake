# The hash globals (SHA1, SHA256, SHA256f) and the SoundEffect type.
nq_component(nq_luasound SUBSYSTEM nq_commonlua
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luasound.cpp
  DEPS nq_luna nq_sound nq_supervisor nq_digest nq_raylib nq_kernel
  LIBS PkgConfig::LUA51)
