# The client program: entry, start-up and shutdown, the game frame, the
# fixed-resolution targets, ClientEngine and the Lua state, and the client's
# calls into its parts (clientcalls.cpp).
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::LUA51)
  pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET GLOBAL lua5.1-c++)
endif()
# libcurl and Debian's Lua binding of it (module "curl", no development
# link of its own), for the scripts' web requests.
if(NOT TARGET PkgConfig::LIBCURL)
  pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET GLOBAL libcurl)
endif()
find_library(NQ_LUA_CURL NAMES liblua5.1-curl.so.0 lua5.1-curl REQUIRED)

# The version file's keys, reader and writer (the sample data's tool uses it).
nq_component(nq_clientversion SUBSYSTEM nq_client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clientversion.cpp
  DEPS nq_hash)

# The chat filter's word lists and trie.
nq_component(nq_chatfilter SUBSYSTEM nq_client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chatfilter.cpp
  DEPS nq_raylib nq_kernel)

nq_component(nq_clientgame SUBSYSTEM nq_client
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clientstate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/commandline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logmessages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dogame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gameframe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fixedres.cpp
    ${CMAKE_CURRENT_LIST_DIR}/framehooks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hudscale.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gamerules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clientengine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luastate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clientcalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windowevents.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mousecursor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/drivertestlua.cpp
    ${CMAKE_CURRENT_LIST_DIR}/interfacecalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luainterface.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luatables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/immediatedraw.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platformglue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webrequest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flightcontrol.cpp
    ${CMAKE_CURRENT_LIST_DIR}/turretseat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/playercamera.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cinematics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cockpit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clientbackdrop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/radar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hud.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clientusers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/radarlua.cpp
    ${CMAKE_CURRENT_LIST_DIR}/radarelement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/targetcycle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screenfade.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optionmodels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resourcecaches.cpp
    ${CMAKE_CURRENT_LIST_DIR}/progresstickers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/captchaimage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/demo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/benchmark.cpp
    ${CMAKE_CURRENT_LIST_DIR}/framestats.cpp
  DEPS nq_chatfilter nq_backdropscript nq_fxbackdrop nq_clientconsole nq_inputmanager nq_uidriver nq_iupcore nq_objbase nq_oestdship nq_oeweapons nq_oeworld nq_shipitem nq_addonitem nq_addons nq_items nq_fxhooks nq_fxtrails nq_fxparticles
       nq_resourcedir nq_sysinfo nq_browser nq_clientversion nq_fxinfo nq_nqwnd nq_supervisor nq_luaencbuf nq_luna nq_luahost
       nq_luacypher nq_luanqini nq_luanqnet nq_luatcpsocket nq_luavoicechat nq_luautil nq_luasound nq_luaworld nq_luaitem nq_luainput
       nq_sound nq_wgafnet nq_eventloop nq_oemanager nq_oengine nq_console nq_settings nq_raylib nq_clock nq_kernel
  LIBS PkgConfig::LUA51 PkgConfig::LIBCURL ${NQ_LUA_CURL})

nq_program(quorvathclient
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  DEPS nq_clientgame
  LIBS ${CMAKE_DL_LIBS})
