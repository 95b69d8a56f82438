# Scene objects, scene lists and event routing, view and lights. The tests
# that need a render driver copy the headless plug-in into a temporary
# "drivers" directory.
nq_test(test_nq_scene
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/nqobject_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/superlists_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/superview_test.cpp
  DEPS nq_scene nq_renderoctree nq_supervisor nq_clock nq_settings
  LIBS ${CMAKE_DL_LIBS})
if(TARGET test_nq_scene)
  add_dependencies(test_nq_scene nqglheadless)
endif()
