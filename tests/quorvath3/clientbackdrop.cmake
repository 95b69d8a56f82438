# The client's live backdrop driven by the scripts, on the headless driver.
nq_test(client_backdrop_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clientbackdrop_test.cpp
  DEPS nq_clientgame nq_nqglheadless
  LIBS ${CMAKE_DL_LIBS})
if(TARGET client_backdrop_test)
  target_include_directories(client_backdrop_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/nq/supervisor)
endif()
