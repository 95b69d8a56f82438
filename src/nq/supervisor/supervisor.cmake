# The engine supervisor: start-up and shutdown, the driver plug-in loader,
# video modes and the render-driver switch, and the stand-ins for the engine
# parts that come later.
nq_component(nq_supervisor SUBSYSTEM nq_enginecore
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/supervisor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driverplugins.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setmodes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/supervisorhooks.cpp
  DEPS nq_scene nq_meshes nq_proxy nq_shaders nq_superrender nq_gimage nq_nqgl nq_displaysize nq_exepath nq_settings nq_raylib nq_math nq_kernel
  LIBS ${CMAKE_DL_LIBS})
