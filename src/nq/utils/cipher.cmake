nq_component(nq_cipher SUBSYSTEM nq_foundation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cypher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cyphertable.cpp)
