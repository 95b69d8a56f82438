# The scripts' interface tables, the version file, the machine report and
# the web requests (against a loopback HTTP server the test starts).
nq_test(client_luatables_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/luainterface_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clientversion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platformglue_test.cpp
  DEPS nq_clientgame)

nq_test(client_webrequest_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/webrequest_test.cpp
  DEPS nq_clientgame
  LABELS threaded)

nq_test(client_luasound_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/luasound_test.cpp
  DEPS nq_clientgame nq_sound nq_supervisor
  LIBS ${CMAKE_DL_LIBS}
  LABELS threaded)
if(TARGET client_luasound_test)
  target_include_directories(client_luasound_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/nq/supervisor)
  add_dependencies(client_luasound_test capturesound)
endif()
