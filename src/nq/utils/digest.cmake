nq_component(nq_digest SUBSYSTEM nq_foundation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sha1.cpp ${CMAKE_CURRENT_LIST_DIR}/sha2.cpp)
