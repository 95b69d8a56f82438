# The tree element's attributes and user ids: node attributes set and read,
# ids set and found, on a tree mapped in a dialog.
nq_fuzz(fuzz_tree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tree_fuzz.cpp
  DEPS nq_uidriver nq_iupcore nq_kernel)
