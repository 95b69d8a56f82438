# The user-interface element core (the hash table, the callback, name and key
# registries, elements and their tree, attributes and globals, element
# classes) and its Lua binding runtime. The core calls the in-game UI
# driver's hooks (qd*, declared in iupdriver.h), which the driver provides.
nq_component(nq_iupcore SUBSYSTEM nq_iup
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/itable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ifunc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ikey.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icreate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/itraverse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/idlglist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ienv.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icpi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ilexcontrols.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iuplua5/iuplua.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iuplua5/iuplua_api.cpp
  DEPS nq_luahost nq_kernel
  LIBS PkgConfig::LUA51)
