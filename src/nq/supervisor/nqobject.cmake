# Scene objects, the supervisor's scene lists and event routing, and its
# view helpers and lights.
nq_component(nq_scene SUBSYSTEM nq_enginecore
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/nqobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/superlists.cpp
    ${CMAKE_CURRENT_LIST_DIR}/superview.cpp
  DEPS nq_meshes nq_supervisor nq_renderoctree nq_oeoverlap nq_clock nq_math nq_kernel)
