# The InventoryItem type and InvManager over the item store, the recording
# stand-in ship and add-on of the ship-item tests, and the Lua call-outs.
nq_test(test_quorvath2_luaitem
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luaitem_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luaitemship_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../common/shipitemfixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../common/itemfixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../common/iteminventory.cpp
  DEPS nq_luaitem nq_luaworld nq_luaencbuf nq_luahost nq_luna nq_oeworld nq_oeweapons nq_oestdship nq_oescene
       ${NQ_SHIPITEM_TEST_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})

# The client's state opens them.
nq_test(test_quorvath2_luaitemopening
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luaitemopening_test.cpp
  DEPS nq_clientgame nq_nqglheadless)
