# The player view camera, cinematics and the cockpit model in a scripted
# scene (mesh files made by the mesh writer).
nq_test(client_camera_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playercamera_test.cpp
  DEPS nq_clientgame gafwrite)
