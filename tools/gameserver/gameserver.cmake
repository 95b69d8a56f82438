# The stand-in game server: a library that tests link directly, and the
# program bin/gameserver.
nq_component(gameserver
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/accounts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gameserver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/misbehave.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serverclient.cpp
  DEPS nq_wgafnet nq_transport nq_socket nq_eventloop nq_encode nq_settings nq_cipher nq_digest nq_worker nq_clock
       nq_kernel
  LIBS crypt)
# Users include "gameserver/gameserver.h".
target_include_directories(gameserver_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)

nq_program(gameserver_program SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  DEPS toolutil gameserver nq_wgafnet nq_transport nq_socket nq_eventloop nq_encode nq_settings nq_cipher nq_digest
       nq_worker nq_clock nq_kernel)
set_target_properties(gameserver_program PROPERTIES OUTPUT_NAME gameserver)
