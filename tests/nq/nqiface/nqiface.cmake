# The widget kit: command targets, the widget base, the window manager and
# the dialog container; drawing against the headless render driver.
nq_test(test_nq_nqiface
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cmdtarget_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqwnd_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nqwndmanager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gdialog_test.cpp
  DEPS nq_nqwnd nq_nqglheadless
  LIBS ${CMAKE_DL_LIBS})
