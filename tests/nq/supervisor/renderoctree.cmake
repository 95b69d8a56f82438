nq_test(test_nq_renderoctree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderoctree_test.cpp
  DEPS nq_renderoctree nq_scene)
