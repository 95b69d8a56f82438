# The mouse cursor over a headless renderer, with the sample cursor images.
nq_test(client_mousecursor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mousecursor_test.cpp
  DEPS nq_clientgame nq_nqglheadless)
if(TARGET client_mousecursor_test)
  add_dependencies(client_mousecursor_test sample_ui_data)
endif()
