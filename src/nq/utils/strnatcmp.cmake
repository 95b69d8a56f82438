nq_component(nq_natcmp SUBSYSTEM nq_foundation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/strnatcmp.cpp
  DEPS nq_kernel)
