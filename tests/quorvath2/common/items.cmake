nq_test(test_nq_items
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/items_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/itemfixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iteminventory.cpp
  DEPS nq_items nq_oedefs nq_hash nq_kernel)
