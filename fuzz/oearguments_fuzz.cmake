# The argument lists of the scripts' OE module and "OEObject" methods on a
# small live world.
nq_fuzz(fuzz_oearguments
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oearguments_fuzz.cpp
  DEPS nq_luaworld nq_luahost nq_luaencbuf nq_luna nq_oeworld nq_oeweapons nq_oescene ${NQ_FUZZ_SHIP_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
