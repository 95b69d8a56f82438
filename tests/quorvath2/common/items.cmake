nq_test(test_nq_items
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/items_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inventoryitems_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/itemfixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iteminventory.cpp
  DEPS nq_items nq_oedefs nq_hash nq_kernel)
nq_test(test_nq_addons
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/addons_test.cpp
  DEPS nq_addons nq_items nq_objbase nq_oeobject nq_oedefs nq_kernel)
nq_test(test_nq_addonkinds
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/addonkinds_test.cpp
  DEPS nq_addons nq_oeshipports nq_items nq_objbase nq_oemanager nq_oengine nq_oeobject nq_oedefs nq_kernel)
nq_test(test_nq_addonitem
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/addonitem_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/itemfixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iteminventory.cpp
  DEPS nq_addonitem nq_addons nq_items nq_objbase nq_encode nq_oedefs nq_hash nq_kernel)
