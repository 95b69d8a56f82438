nq_test(test_nq_wgafchat SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_test.cpp
  DEPS nq_wgafchat nq_wgafnet nq_encode nq_clock nq_kernel)
