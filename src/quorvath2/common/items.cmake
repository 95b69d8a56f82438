# Inventory items: the item interface and plain item, item handles, the
# live-item index, the item definition store and the inventory call-outs.
nq_component(nq_items SUBSYSTEM nq_objects
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/defparams.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inventoryitem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/itemcallouts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/itemdefs.cpp
  DEPS nq_objbase nq_oedefs nq_hash nq_kernel)
