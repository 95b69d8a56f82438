set(NQ_WEAPON_TEST_DEPS nq_oeweapons nq_oestdship nq_addons nq_items ${NQ_STDOBJECT_TEST_DEPS})
nq_test(test_nq_oeweapons
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/stdexplosion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdmissile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ubermissile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdmine_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/weaponmine_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/beamer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/powerup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/beams_endtoend_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/weapons_endtoend_test.cpp
  DEPS ${NQ_WEAPON_TEST_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
