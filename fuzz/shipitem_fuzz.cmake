# The ship item's network state, against a ship with add-ons on its ports.
nq_fuzz(fuzz_shipitem
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipitem_fuzz.cpp
  DEPS nq_shipitem nq_addonitem ${NQ_FUZZ_SHIP_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
