# The definition texts of storage, mission and general items.
nq_fuzz(fuzz_itemdefs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/itemdefs_fuzz.cpp
  DEPS nq_items nq_objbase nq_wgafnet nq_transport nq_socket nq_eventloop nq_worker nq_settings nq_raylib
       nq_compress nq_cipher nq_digest nq_clock nq_encode nq_oedefs nq_hash nq_kernel
  LIBS crypt)
