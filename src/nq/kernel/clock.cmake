nq_component(nq_clock SUBSYSTEM nq_foundation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clock.cpp)
