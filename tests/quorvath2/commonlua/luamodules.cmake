# The scripts' byte-string, voice-chat and settings modules.
nq_test(test_quorvath2_luamodules
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luabytes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luacypher_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luavoicechat_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luanqini_test.cpp
  DEPS nq_luacypher nq_luavoicechat nq_luanqini nq_luahost nq_luaencbuf nq_luna nq_wgafnet nq_transport nq_socket nq_eventloop
       nq_encode nq_worker nq_settings nq_raylib nq_compress nq_cipher nq_digest nq_clock nq_kernel
  LIBS crypt z)

# TCPSocket with loopback peers, and nqnet against the stand-in game server.
nq_test(test_quorvath2_luanet
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luatcpsocket_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luanqnet_test.cpp
  DEPS nq_luatcpsocket nq_luanqnet gameserver nq_luahost nq_luaencbuf nq_luna nq_wgafchat nq_wgafnet nq_transport
       nq_socket nq_eventloop nq_encode nq_worker nq_settings nq_raylib nq_compress nq_cipher nq_digest nq_clock
       nq_kernel
  LIBS crypt)

# The client's state opens them.
nq_test(test_quorvath2_luaopening
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luaopening_test.cpp
  DEPS nq_clientgame nq_nqglheadless)
