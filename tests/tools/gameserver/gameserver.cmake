set(NQ_GAMESERVER_TEST_DEPS gameserver nq_wgafchat nq_wgafnet nq_transport nq_socket nq_eventloop nq_encode
    nq_settings nq_cipher nq_digest nq_worker nq_clock nq_kernel)
nq_test(test_gameserver_accounts SOURCES ${CMAKE_CURRENT_LIST_DIR}/accounts_test.cpp DEPS ${NQ_GAMESERVER_TEST_DEPS})
nq_test(test_gameserver_e2e_login SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_login_test.cpp DEPS ${NQ_GAMESERVER_TEST_DEPS})
nq_test(test_gameserver_e2e_items SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_items_test.cpp DEPS ${NQ_GAMESERVER_TEST_DEPS})
nq_test(test_gameserver_e2e_misbehave SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_misbehave_test.cpp
  DEPS ${NQ_GAMESERVER_TEST_DEPS})
