# The ship item: an inventory item that keeps a ship's damage, port
# connections, weapon groups, colour and cargo, and owns its ship object.
nq_component(nq_shipitem SUBSYSTEM nq_objects
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shipitem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shipitemcommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shipitemdesc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shipitemstate.cpp
  DEPS nq_addonitem nq_addons nq_items nq_objbase nq_oemanager nq_oeobject nq_encode nq_math nq_kernel)
