# The widget kit: command targets, the widget base, the window manager and
# the dialog container; drawing against the headless render driver.
find_package(Freetype REQUIRED)
nq_test(test_nq_nqiface
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cmdtarget_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqwnd_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqwndmanager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gdialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/afont_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/quadbatch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ctextdraw_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgets2d_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uipicture_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqbutton_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nq3dview_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqsingleobjectview_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqchoice_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqcombo_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqicon_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqedit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqlayoutmove_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqscrollbar_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqlistbox_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqtextlist_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqprogressbar_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqtree_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgetpicture_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgetimages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ownerdelete_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/destroyedtarget_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wndlifetime_test.cpp
  DEPS nq_nqwnd nq_nqglheadless
  LIBS ${CMAKE_DL_LIBS} Freetype::Freetype)
if(TARGET test_nq_nqiface)
  target_include_directories(test_nq_nqiface PRIVATE ${PROJECT_SOURCE_DIR})
  # The test-card set of the widget images (every nine-slice piece in a
  # colour of its own), for the pictures that must show where each piece
  # landed; the fonts and the sample skin come from sample_ui_data.
  set(NQ_UI_TESTCARD ${PROJECT_BINARY_DIR}/data-ui-testcard)
  add_custom_command(
    OUTPUT ${NQ_UI_TESTCARD}/images/new/frame.png
    COMMAND fontgen testcard ${NQ_UI_TESTCARD}
    DEPENDS fontgen
    COMMENT "Making the test-card widget images")
  add_custom_target(testcard_ui_data DEPENDS ${NQ_UI_TESTCARD}/images/new/frame.png)
  add_dependencies(test_nq_nqiface nqglheadless sample_ui_data testcard_ui_data)
endif()
