# The Lua host (state set-up, archive-aware loader, protected call, error
# report, registration), typed userdata with the Luna binding, the vector and
# quaternion types, and the EventBuffer type. Lua is the C++ build of Lua 5.1,
# linked as a shared library so that C modules loaded by require resolve the
# same Lua symbols as the host.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::LUA51)
  pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET GLOBAL lua5.1-c++)
endif()

nq_component(nq_luahost SUBSYSTEM nq_commonlua
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luahost.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lualoader.cpp
  DEPS nq_raylib nq_kernel
  LIBS PkgConfig::LUA51)

nq_component(nq_luna SUBSYSTEM nq_commonlua
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luna.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luavector.cpp
  DEPS nq_math
  LIBS PkgConfig::LUA51)

nq_component(nq_luaencbuf SUBSYSTEM nq_commonlua
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luaencbuf.cpp
  DEPS nq_luna nq_wgafnet nq_encode nq_math nq_kernel
  LIBS PkgConfig::LUA51)

# Byte-string modules for scripts: cypher (the engine's block cipher and the
# bcrypt login proofs), base64 and zlib.
nq_component(nq_luacypher SUBSYSTEM nq_commonlua
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luabase64.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luazlib.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luacypher.cpp
  DEPS nq_wgafnet nq_cipher nq_digest nq_kernel
  LIBS PkgConfig::LUA51 z crypt)

# The VoiceChat table of a voice layer without its library, and its event
# ring.
nq_component(nq_luavoicechat SUBSYSTEM nq_commonlua
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luavoicechat.cpp
  DEPS nq_luahost
  LIBS PkgConfig::LUA51)

# The scripts' utility modules: math3d and bit, the Timer type with
# KillAllTimers, nqmisc, nqsys, and the allocation profiler.
nq_component(nq_luautil SUBSYSTEM nq_commonlua
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luabit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luamath3d.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luatimer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luanqmisc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luanqsys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luaprofiler.cpp
  DEPS nq_luna nq_luahost nq_oegeom nq_math nq_eventloop nq_natcmp nq_raylib nq_clock nq_kernel
  LIBS PkgConfig::LUA51)

# The settings module nqini over the INI service.
nq_component(nq_luanqini SUBSYSTEM nq_commonlua
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luanqini.cpp
  DEPS nq_settings nq_kernel
  LIBS PkgConfig::LUA51)

# The network module nqnet over the game-server client and the game-event
# sender, and the TCPSocket type over the event loop's TCP sockets.
nq_component(nq_luanqnet SUBSYSTEM nq_commonlua
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luanqnet.cpp
  DEPS nq_luaencbuf nq_wgafchat nq_wgafnet nq_socket
  LIBS PkgConfig::LUA51)

nq_component(nq_luatcpsocket SUBSYSTEM nq_commonlua
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luatcpsocket.cpp
  DEPS nq_luahost nq_luna nq_socket nq_eventloop
  LIBS PkgConfig::LUA51)

# The input manager's functions for scripts and the joystick module over the
# controller driver.
nq_component(nq_luainput SUBSYSTEM nq_commonlua
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luainput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luajoystick.cpp
  DEPS nq_inputmanager nq_luahost nq_settings nq_kernel
  LIBS PkgConfig::LUA51)
