# The client's console variables and commands, and the write-path
# confinement.
nq_test(test_quorvath3_clientconsole
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clientconsole_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/consolecommands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/consolescreenshot_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/safepath_test.cpp
  DEPS nq_clientconsole nq_nqglheadless
  LIBS ${CMAKE_DL_LIBS})
