# TestDriver's events and the active render driver, with copies of the
# headless driver plug-in loaded by a supervisor.
nq_test(client_drivertestlua_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/drivertestlua_test.cpp
  DEPS nq_clientgame
  LIBS ${CMAKE_DL_LIBS})
if(TARGET client_drivertestlua_test)
  add_dependencies(client_drivertestlua_test nqglheadless)
endif()
