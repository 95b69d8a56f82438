# The radar over scripted world objects: contacts, sources, selection,
# cycling, its Lua table, the blip table and the radar element.
nq_test(client_radar_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/radar_test.cpp
  DEPS nq_clientgame)

# The radar in the sample world through the client program: targets cycled
# by keys, and the dumped picture showing the radar.
nq_test(client_sampleradar_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sampleradar_test.cpp
  DEPS nq_kernel
  LIBS png
  LABELS threaded)
if(TARGET client_sampleradar_test)
  add_dependencies(client_sampleradar_test quorvathclient nqglheadless sample_data client_run_dir)
endif()

# The HUD overlay on the headless render driver.
nq_test(client_hud_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hud_test.cpp
  DEPS nq_clientgame nq_nqglheadless)

# The "radar" element class on the UI driver.
nq_test(client_radarelement_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/radarelement_test.cpp
  DEPS nq_clientgame)
