# The ship and add-on item commands, as scripts send them with argument lists.
nq_fuzz(fuzz_shipitemcommands
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipitemcommands_fuzz.cpp
  DEPS nq_luaitem nq_luaworld nq_luaencbuf nq_luahost nq_luna nq_oeworld nq_oeweapons nq_oescene
       nq_shipitem nq_addonitem ${NQ_FUZZ_SHIP_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
target_include_directories(fuzz_shipitemcommands PRIVATE ${PROJECT_SOURCE_DIR}/tests)
