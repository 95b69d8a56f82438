# The client's message catalogue, built from its one source so the check
# does not need the whole client.
nq_test(test_quorvath3_logmessages
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/logmessages_test.cpp
    ${PROJECT_SOURCE_DIR}/src/quorvath3/logmessages.cpp
  DEPS nq_kernel)
