# Reading backdrop script entries, with the gvector and quaternion types.
nq_test(test_quorvath3_backdropscript
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backdropscript_test.cpp
  DEPS nq_backdropscript nq_luautil nq_luahost nq_luna nq_eventloop nq_clock nq_raylib nq_kernel)
