# The operating system's version and the hardware report of the start-up log.
nq_component(nq_sysinfo SUBSYSTEM nq_client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sysinfo.cpp)
