# The chat filter alone, and the game-rule queries, ship looks and
# nqmisc.chatfilter in the client's Lua state.
nq_test(client_chatfilter_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chatfilter_test.cpp
  DEPS nq_chatfilter nq_raylib nq_kernel)

nq_test(client_gamerules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gamerules_test.cpp
  DEPS nq_clientgame)
