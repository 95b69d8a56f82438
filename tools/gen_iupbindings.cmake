# Generator of the Lua binding's element stubs and libraries
# (src/iup/iuplua5/iupbindings.tbl -> iupbindings_gen.cpp at build time).
nq_program(gen_iupbindings SOURCES ${CMAKE_CURRENT_LIST_DIR}/gen_iupbindings.cpp)
