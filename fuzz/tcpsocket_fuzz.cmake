# The bytes a script's TCPSocket receives from a peer on 127.0.0.1, with the
# read handler dropping, swapping or disconnecting its socket meanwhile.
nq_fuzz(fuzz_tcpsocket
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcpsocket_fuzz.cpp
  DEPS nq_luatcpsocket nq_luahost nq_luna nq_socket nq_eventloop nq_clock nq_raylib nq_kernel)
