set(NQ_GAMESERVER_TEST_DEPS gameserver nq_wgafchat nq_wgafnet nq_transport nq_socket nq_eventloop nq_encode
    nq_settings nq_cipher nq_digest nq_worker nq_clock nq_kernel)
nq_test(test_gameserver_accounts SOURCES ${CMAKE_CURRENT_LIST_DIR}/accounts_test.cpp DEPS ${NQ_GAMESERVER_TEST_DEPS})
nq_test(test_gameserver_e2e_login SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_login_test.cpp DEPS ${NQ_GAMESERVER_TEST_DEPS})
nq_test(test_gameserver_e2e_items SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_items_test.cpp DEPS ${NQ_GAMESERVER_TEST_DEPS})
nq_test(test_gameserver_e2e_misbehave SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_misbehave_test.cpp
  DEPS ${NQ_GAMESERVER_TEST_DEPS})
# A session recorded by the client's scripts and played back.
nq_test(test_gameserver_e2e_demo SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_demo_test.cpp
  DEPS nq_clientgame nq_nqglheadless ${NQ_GAMESERVER_TEST_DEPS})
