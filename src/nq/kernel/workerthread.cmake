nq_component(nq_worker SUBSYSTEM nq_foundation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/workerthread.cpp)
