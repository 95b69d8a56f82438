nq_component(nq_hash SUBSYSTEM nq_foundation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/hash.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mtrand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/numconv.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sizemap.cpp)
