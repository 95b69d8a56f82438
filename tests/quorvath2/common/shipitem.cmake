# The ship item against a recording stand-in ship object, and end to end with
# the real ship. (Listed in full: the object tests' dependency lists are
# declared in files included after this one.)
set(NQ_SHIPITEM_TEST_DEPS nq_shipitem nq_addonitem nq_addons nq_items
    nq_oestdobject nq_oeshipports nq_oestdhooks
    nq_objbase nq_objcommon nq_scene nq_oemanager nq_oengine nq_oestep nq_oepair nq_oewalk
    nq_oecontact nq_oeobject nq_octree nq_oeoverlap nq_oegeom nq_oedefs nq_oetree nq_wgafnet nq_worker
    nq_fxparticles nq_fxmaterial nq_fxlines nq_fxinfo nq_shaders nq_superrender
    nq_supervisor nq_meshes nq_nqglheadless nq_proxy nq_nqgl nq_gimage nq_renderoctree nq_settings
    nq_envelope nq_clock nq_hash nq_raylib nq_compress nq_cipher nq_encode nq_math nq_kernel)
nq_test(test_nq_shipitem
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shipitem_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shipitemdesc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shipitemfixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/itemfixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iteminventory.cpp
  DEPS ${NQ_SHIPITEM_TEST_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
nq_test(test_nq_shipitem_endtoend
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shipitem_endtoend_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shipitemfixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/itemfixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iteminventory.cpp
  DEPS nq_oestdship nq_luna nq_luahost ${NQ_SHIPITEM_TEST_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
nq_test(test_nq_fittedship_endtoend
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fittedship_endtoend_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iteminventory.cpp
  DEPS nq_oeweapons nq_oestdship ${NQ_SHIPITEM_TEST_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
nq_test(test_nq_addonpresentation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/addonpresentation_test.cpp
  DEPS nq_oeweapons nq_oestdship nq_sound ${NQ_SHIPITEM_TEST_DEPS}
  LIBS stb png jpeg z ${CMAKE_DL_LIBS})
if(TARGET test_nq_addonpresentation)
  add_dependencies(test_nq_addonpresentation capturesound)
endif()
