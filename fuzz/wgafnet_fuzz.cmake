nq_fuzz(fuzz_wgafnet
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wgafnet_fuzz.cpp
  DEPS nq_wgafnet nq_transport nq_socket nq_eventloop nq_encode nq_worker nq_settings nq_raylib nq_compress
       nq_cipher nq_digest nq_clock nq_kernel
  LIBS crypt)
