# The client's console variables and commands, and the confinement of file
# names that scripts and the console give for writing.
nq_component(nq_clientconsole SUBSYSTEM nq_client
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clientconsole.cpp
    ${CMAKE_CURRENT_LIST_DIR}/consolecommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/safepath.cpp
  DEPS nq_objcommon nq_inputmanager nq_fxparticles nq_sound nq_supervisor nq_gimage nq_wgafnet nq_encode nq_console nq_eventloop nq_luahost nq_kernel
  LIBS PkgConfig::LUA51)
