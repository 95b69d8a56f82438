# The scripts' world: the OE module, the "OEObject" type, the OManager
# module and the BBHash global.
nq_component(nq_luaworld SUBSYSTEM nq_commonlua
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luaobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luaoe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/luaobjdef.cpp
  DEPS nq_luaencbuf nq_luna nq_oeworld nq_oeweapons nq_oestdship nq_oestdobject nq_objbase nq_oemanager
       nq_oengine nq_oescene nq_oeobject nq_octree nq_oewalk nq_oeoverlap nq_oetree nq_oedefs nq_hash nq_clock
       nq_math nq_kernel
  LIBS PkgConfig::LUA51)
