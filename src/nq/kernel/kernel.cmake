nq_component(nq_kernel SUBSYSTEM nq_foundation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/nqmalloc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gamelog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/objectwatch.cpp
  LIBS ${CMAKE_DL_LIBS})
