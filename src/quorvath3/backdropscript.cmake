# Reading the entry lists of the backdrop scripts (the entry record is a
# header of the backdrop; nothing of its code is called).
nq_component(nq_backdropscript SUBSYSTEM nq_client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backdropscript.cpp
  DEPS nq_luna nq_luahost nq_kernel
  LIBS PkgConfig::LUA51)
