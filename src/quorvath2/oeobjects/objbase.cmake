# The base of the game objects: the replicated object with its game-event
# frame, definition-driven objects with the live-instance registry, object
# sounds, and the object class registry with its factories.
nq_component(nq_objbase SUBSYSTEM nq_objects
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gameevent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wgafobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oeobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paramread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdsndobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/classregistry.cpp
  DEPS nq_objcommon nq_scene nq_oemanager nq_oengine nq_oeobject nq_octree nq_oedefs nq_wgafnet nq_encode
       nq_math nq_kernel)
