# The add-on item's network state.
nq_fuzz(fuzz_items
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/items_fuzz.cpp
  DEPS nq_addonitem nq_addons nq_items nq_objbase nq_encode nq_oedefs nq_hash nq_kernel)
