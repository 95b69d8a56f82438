nq_test(test_quorvath2_objectsounds
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectsounds_test.cpp
  DEPS nq_objcommon nq_sound nq_supervisor
  LIBS ${CMAKE_DL_LIBS})
if(TARGET test_quorvath2_objectsounds)
  add_dependencies(test_quorvath2_objectsounds capturesound)
endif()
