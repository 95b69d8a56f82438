# The player view camera, cinematics and the cockpit model in a scripted
# scene (mesh files made by the mesh writer).
nq_test(client_camera_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playercamera_test.cpp
  DEPS nq_clientgame gafwrite)

# The test client's render trace with camera modes and a cinematic, in both
# threading modes.
nq_test(client_cameratrace_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cameratrace_test.cpp
  DEPS nq_kernel
  LABELS threaded)
if(TARGET client_cameratrace_test)
  add_dependencies(client_cameratrace_test quorvathclient_harness nqglheadless)
endif()
