# The radar over scripted world objects: contacts, sources, selection,
# cycling, its Lua table, the blip table and the radar element.
nq_test(client_radar_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/radar_test.cpp
  DEPS nq_clientgame)
