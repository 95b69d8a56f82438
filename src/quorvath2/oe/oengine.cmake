# The object engine: the world store by key, ticks, deferred adds and
# removals, pending children and the update queue.
nq_component(nq_oengine SUBSYSTEM nq_oe
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/objectengine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/objecttable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updatequeue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updateset.cpp
  DEPS nq_oeobject nq_octree nq_oestep nq_encode nq_kernel)
