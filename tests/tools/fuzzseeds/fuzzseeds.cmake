# The seed library links the encoders and writers the seeds come from.
nq_test(test_fuzzseeds SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzzseeds_test.cpp
  DEPS fuzzseeds nq_oetree nq_gimage nq_fxinfo nq_wgafnet nq_transport nq_socket nq_eventloop nq_encode nq_raylib
       nq_compress nq_cipher nq_kernel)
