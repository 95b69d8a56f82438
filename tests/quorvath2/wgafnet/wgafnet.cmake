set(NQ_WGAFNET_TEST_DEPS nq_wgafnet nq_transport nq_socket nq_eventloop nq_encode nq_worker nq_settings nq_raylib
    nq_compress nq_cipher nq_digest nq_clock nq_kernel)
nq_test(test_nq_wgafnet
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/client_receive_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/client_send_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fragment_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/login_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/client_loopback_test.cpp
  DEPS ${NQ_WGAFNET_TEST_DEPS}
  LIBS crypt)
