nq_test(test_nq_kernel
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/nqmalloc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gamelog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memfile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/objectwatch_test.cpp
  DEPS nq_kernel
  LABELS threaded)
