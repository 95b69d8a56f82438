nq_component(nq_math SUBSYSTEM nq_foundation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gvector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/quaternion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/matrix4.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linsolve.cpp
  DEPS nq_hash)
