set(NQ_WORLD_TEST_DEPS nq_oeworld ${NQ_STDOBJECT_TEST_DEPS} nq_oeshipports)
nq_test(test_nq_oeworld
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/userrelation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/navpoint_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fixedobjects_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/beamfence_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zone_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/worldobjects_endtoend_test.cpp
  DEPS ${NQ_WORLD_TEST_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
