# The scripts' inventory: the "InventoryItem" type with the ship and add-on
# item methods, the InvManager table and the inventory call-outs into the
# scripts.
nq_component(nq_luaitem SUBSYSTEM nq_commonlua
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luaitem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luaitemship.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luaitemtable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luainvmanager.cpp
  DEPS nq_luaworld nq_luaencbuf nq_luahost nq_luna nq_shipitem nq_addonitem nq_addons nq_items nq_oestdship
       nq_oemanager nq_oengine nq_oeobject nq_oedefs nq_kernel
  LIBS PkgConfig::LUA51)
