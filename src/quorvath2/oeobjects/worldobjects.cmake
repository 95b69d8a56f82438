# The world objects beyond ships and weapons: navigation points, the user
# relation interface, fixed objects, stations, n-gons, beam fences and zones.
nq_component(nq_oeworld SUBSYSTEM nq_objects
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/navpoint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/userrelation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fixedobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stationobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ngonobject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/beamfence.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zone.cpp
    ${CMAKE_CURRENT_LIST_DIR}/worldclasses.cpp
  DEPS nq_oestdobject nq_oeshipports nq_oestdhooks nq_objbase nq_objcommon nq_oemanager nq_oengine
       nq_oeobject nq_oetree nq_fxscanner nq_fxlines nq_meshes nq_scene nq_supervisor nq_gimage nq_wgafnet nq_encode
       nq_math nq_kernel)
