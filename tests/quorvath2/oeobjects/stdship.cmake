nq_test(test_nq_oestdship
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stdship_test.cpp
  DEPS nq_oestdship nq_addons nq_items ${NQ_STDOBJECT_TEST_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
